// The character view: one IAgentView::CChar per character agent (player character, monster or
// non-player character), and the per-agent character record IAgentView::CCharData that outlives
// it. The view owns the character's model, draws its health bar and target pointer, follows water,
// fades, drives the mouth from a voice's loudness and answers the manager's virtual calls; what
// it plays and queues (actions, triggers, effects, animation choice, model and equipment, linked
// objects, sounds, shadow, footprints) belongs to neighbouring modules that it reaches through
// the AvCharHooks table below (null entries do nothing and answer the neutral value).
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/AvView.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

struct ConstSkill;

namespace IAgentView {

// ---- Per-agent character data ----
constexpr uint32_t AV_CHAR_STAT_ENERGY = 0;
constexpr uint32_t AV_CHAR_STAT_HEALTH = 1;
constexpr uint32_t AV_CHAR_STATS = 2;
constexpr uint8_t AV_CHAR_LEVEL_UNKNOWN = 0xFF;

// A regenerating stat: target and current are fractions of max, moved every frame by their rates
// (fraction per second). The value shown is min(target, current) clamped to 0..1.
struct CharStat {
    float targetRate;
    float currentRate;
    float target;
    float current;
    uint32_t max;
};
constexpr CharStat AV_CHAR_STAT_INITIAL = {0, 0, 1.0f, 1.0f, 0};

struct CCharData {
    uint16_t guild;
    uint8_t primaryProfession;  // 0: take it from the character record
    uint8_t secondaryProfession;
    uint8_t level;  // AV_CHAR_LEVEL_UNKNOWN until reported
    uint8_t teamColor;
    uint8_t unused;
    uint8_t pose;
    CharStat stat[AV_CHAR_STATS];
    uint32_t status;

    bool TestStatus(uint32_t bits) const { return (status & bits) != 0; }
    float StatValue(uint32_t which) const;
};
constexpr CCharData AV_CHAR_DATA_INITIAL = {
    0, 0, 0, AV_CHAR_LEVEL_UNKNOWN, 0, 0, 0, {AV_CHAR_STAT_INITIAL, AV_CHAR_STAT_INITIAL}, 0};

// The stat arithmetic.
// base + delta, not above 1; a fall below min(base, 0) stops at 0 from a positive base and does
// not lower a base at or below 0 any further. *applied (when given) = the result - base.
float AvCharStatAddClamped(float base, float delta, float* applied);
// A new maximum: the absolute value moves with it (a rise adds, not past the new maximum; a fall
// takes the same amount away), the rate is rescaled to the new maximum.
void AvCharStatRescale(uint32_t newMax, uint32_t oldMax, float* fraction, float* rate);
// newMax 0 resets the record.
void AvCharStatSetMax(CharStat* stat, uint32_t newMax);
void AvCharStatTick(CharStat* stat, float elapsed);

// ---- The view ----
// m_charFlags.
constexpr uint32_t CHAR_FLAG_ALERT = 0x1;
constexpr uint32_t CHAR_FLAG_BANG = 0x2;
constexpr uint32_t CHAR_FLAG_OWN = 0x4;
constexpr uint32_t CHAR_FLAG_DEAD = 0x8;
constexpr uint32_t CHAR_FLAG_RELEASE_NOTICE = 0x10;
constexpr uint32_t CHAR_FLAG_EMOTE_ONESHOT = 0x40;
constexpr uint32_t CHAR_FLAG_DANCER = 0x80;
constexpr uint32_t CHAR_FLAG_ALT_SEQUENCES = 0x200;
constexpr uint32_t CHAR_FLAG_WAITING = 0x400;
constexpr uint32_t CHAR_FLAG_COLOR_OVERLAY = 0x400;
constexpr uint32_t CHAR_FLAG_GLOW = 0x800;
constexpr uint32_t CHAR_FLAG_COLORS_HIDDEN = 0x1000;
constexpr uint32_t CHAR_FLAG_HIT_FLASH = 0x2000;
constexpr uint32_t CHAR_FLAG_IN_WATER = 0x4000;
constexpr uint32_t CHAR_FLAG_DEEP_WATER = 0x8000;
constexpr uint32_t CHAR_FLAG_DYING = 0x10000;
constexpr uint32_t CHAR_FLAG_PARTY = 0x20000;
constexpr uint32_t CHAR_FLAG_POSED = 0x40000;
constexpr uint32_t CHAR_FLAG_NEW_SEQUENCE = 0x100000;
constexpr uint32_t CHAR_FLAG_RESTART_SEQUENCE = 0x200000;
constexpr uint32_t CHAR_FLAG_FOLLOWED = 0x400000;

// m_animFlags bits this module reads.
constexpr uint32_t CHAR_ANIM_MOVING = 0x8;

constexpr int32_t CHAR_ANIMATIONS = 63;
constexpr int32_t CHAR_ANIMATION_NONE = 63;

// Status bits the view reacts to.
constexpr uint32_t CHAR_STATUS_EFFECT3 = 0x4;
constexpr uint32_t CHAR_STATUS_LINK6 = 0x200;
constexpr uint32_t CHAR_STATUS_POSE = 0x1000;

// Data files.
constexpr uint32_t AV_CHAR_FILE_BAR = 95099;
constexpr uint32_t AV_CHAR_FILE_POINTER = 104587;
constexpr uint32_t AV_CHAR_FILE_LINK6 = 195371;

// Seconds a dead character's shadow takes to fade.
constexpr float AV_CHAR_SHADOW_DEATH_FADE = 1.0f;

// The mouth layer that a voice's loudness weighs.
constexpr uint32_t AV_CHAR_SEQ_MOUTH = 0x339EC012;
// The wading effect's sequences.
constexpr uint32_t AV_CHAR_SEQ_WADE_MOVING = 0x58EF8DB8;
constexpr uint32_t AV_CHAR_SEQ_WADE_STILL = 0xC45A93E0;

// A model linked to the character's model (the linked-object module owns the fields after the
// link).
struct LinkObject {
    TLink<LinkObject> link;
    uint32_t type = 0;
    uint32_t key = 0;
    uint32_t detaching = 0;
    HModel models[2] = {nullptr, nullptr};
};

struct CharSound {
    HSound sound;
    TLink<CharSound> link;
};

// The health bar: 16 vertices in four quads, the bar and pointer models, the fraction shown and
// whether the character is highlighted (hovered, targeted or secondary-targeted).
struct CharHealthBar {
    HGrDynaset dynaset = nullptr;
    HGrModel bar = nullptr;
    HGrModel pointer = nullptr;
    float fraction = 1.0f;
    uint32_t hostile = 0;
};

// One vertex of the bar (format 0x301: position and two texture coordinate pairs).
struct CharBarVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};

class CChar : public CAgent {
public:
    CChar(AgentId agent, uint32_t viewType, uint32_t classId, uint32_t allegiance, uint32_t playerId);
    ~CChar() override;

    void GetSelectInfo(int highlight, AvSelectInfo* out) override;
    void GetNameInfo(AvNameInfo* name, AvNameInfo* title) override;
    void Update(float elapsed) override;
    void FlushActions() override;
    int HitTest(const Vec3& origin, const Vec3& dir, float* distance) override;
    int Render(int culled, float elapsed, TArray<HGrModel>* list) override;
    uint32_t TestFlag(uint32_t filter, float* weight) override;
    void OnAction(CTrigger* trigger) override;

    CodedString GetName();
    uint32_t GetNameColor(uint32_t dim);
    void RefreshPartyFlag();
    void SetFollowed(bool on);
    void SetColorsShown(bool shown);
    void FadeTo(float target, uint32_t ms);
    void BuildBarGeometry();
    // The bar and pointer take the name colour (allegiance and life changed it).
    void RecolorBar();
    void DrawBar(const Vec3& position, uint32_t selectionBits, TArray<HGrModel>* list);
    void Footstep(uint32_t foot);
    void StartLipSync(HSound sound);
    void StopLipSync();
    void PlaySoundAt(const char16_t* file, uint32_t flags);
    void OverlayStart(uint32_t seqId, bool flag);
    void OverlayStop(uint32_t seqId);
    void OverlayWeight(uint32_t seqId, float weight);
    void SetAnimFlags(uint32_t flags) { m_animFlags = flags; }
    // Sets the model the view draws (the model builder's result): the view keeps a duplicate.
    void SetModel(HModel model) { AttachModel(model); }
    bool IsPlayer() const { return m_playerId != 0; }
    bool IsDead() const { return (m_charFlags & CHAR_FLAG_DEAD) != 0; }
    // The character record's flags (0 without a record).
    uint32_t RecordFlags() const;

    using CAgent::SetAlignToGround;
    using CAgent::SetOpacityLimit;
    using CAgent::SetTranslucent;

    TList<ActionChar> m_actionQueue{&ActionChar::queueLink};
    TList<ActionChar> m_actionSidelineQueue{&ActionChar::queueLink};
    int32_t m_animation = CHAR_ANIMATION_NONE;
    float m_animScale = 1.0f;
    void* m_animData = nullptr;
    void* m_animDataAlt = nullptr;
    float m_attackInterval = 0;
    float m_attackModifier = 1.0f;
    uint32_t m_classId;
    uint32_t m_classIdAlt = 0;
    HComposite m_composite = nullptr;
    HComposite m_compositeAlt = nullptr;
    int32_t m_detail = 2;
    CCharData* m_data = nullptr;
    CCharData m_dataVisible = AV_CHAR_DATA_INITIAL;
    TList<EffectChar> m_effectQueue{&EffectChar::queueLink};
    float m_fade = 1.0f;
    float m_fadeRate = 0;
    float m_fadeTarget = 1.0f;
    uint32_t m_animFlags = 0;
    uint32_t m_charFlags = 0;
    CharHealthBar m_healthBar;
    TList<LinkObject> m_linkList{&LinkObject::link};
    HSound m_lipSyncSound = nullptr;
    uint32_t m_playerId;
    float m_seqDuration = 0;
    uint32_t m_seqId = 0;
    int32_t m_seqIndex = -1;
    void* m_shadow = nullptr;
    // The dead keep no shadow: it fades for these seconds after the death animation, then goes
    // until the character is raised.
    float m_shadowFadeLeft = 0;
    bool m_shadowGone = false;
    TList<CharSound> m_soundList{&CharSound::link};
    HSound m_auraSound = nullptr;
    TList<CTrigger> m_triggerList{&CTrigger::m_ownerLink};
    uint8_t m_mark = 0;
    uint8_t m_allegiance;
    uint8_t m_impactKind = 0;
    uint8_t m_streakClass = 0;
    uint16_t m_skillId = 0;
    uint8_t m_stance = 0;
    uint8_t m_weaponKind = '.';
    uint8_t m_offhandKind = '.';
    uint16_t m_weaponItem = 0;
    uint16_t m_offhandItem = 0;

    // The model and equipment.
    void BuildModel();
    void RebuildModel();
    void TransformStart(uint32_t classIdAlt);
    void TransformEnd();
    // A copy of the character at the origin for the interface; the caller owns both handles.
    void CreatePreviewModel(HModel* outModel, HComposite* outComposite);
    void Equip(uint32_t slot, uint32_t itemId);
    void Unequip(uint32_t slot);
    void SetHeldItems(uint32_t mainItem, uint32_t offItem);
    void RefreshHeldItems();
    void RefreshSheathed();
    void DropWeapons();
    void RefreshColors();
    void SetGuild(uint16_t guild);
    void SetGuildAlways(uint16_t guild);
    void SetTeamColor(uint8_t teamColor);
    void SetGlow(uint32_t glowId);
    uint32_t GetArmorBits(uint32_t slot);

    // Its triggers: the type's m_animFlags bits are set while one is pending (a is the trigger's
    // data word, b its object word).
    CTrigger* AddTrigger(float delay, int32_t type, uint32_t a, uint32_t b);
    CTrigger* FindTrigger(int32_t type);
    void CancelTrigger(int32_t type);
    void CancelTriggers(int32_t type);

    // Animation choice and playback. A duration of +infinity plays at the sequence's own speed.
    void PlayAnimation(int32_t animation, uint32_t seqId, int32_t seqIndex, float duration);
    void PlayAnimationLookup(int32_t animation);
    void SetSequence(uint32_t seqId, int32_t seqIndex, float duration);
    void ApplySequence();
    int32_t ChooseMovement();
    int32_t ChooseIdle();
    int32_t ChooseStanding();
    // The animation data lookups use: the transformed model's when there is one.
    void* CurrentAnimData() const { return m_animDataAlt ? m_animDataAlt : m_animData; }

    // Linked objects and effect models.
    void AddLinkObject(uint32_t type, uint32_t key, const char16_t* fileName, float scale, uint32_t flags);
    void RemoveLinkObjects(uint32_t type, uint32_t key);
    void RemoveAllLinkObjectsExcept(bool immediate, uint32_t exceptType);
    // Unlinks, closes and frees the detaching objects of a type and key (their fade-out ended).
    void RemoveDetachingLinkObjects(uint32_t type, uint32_t key);
    uint32_t LinkKeyFor(uint32_t type, HModel model, uint32_t i) const;
    void SetBang(uint32_t bangId);
    void ClearBang();
    void PlayEffectFile(uint32_t fileId, AgentId target);
    void PlayEffectPath(const char16_t* fileName, AgentId target);

    // ---- The action queue ----
    // Appends an action of a code (0..27 but 4, 10, 14, 16 and 26) with its parameters to the
    // queue and to the global sequence list; the codes that name the last action set or clear it.
    // Float parameters travel as their bits (AvCharFloatBits).
    ActionChar* QueueAction(int32_t code, const uint32_t* params = nullptr, uint32_t count = 0);
    void QueueAttack(AgentId target, uint32_t variant);
    void QueueSkillInstant(AgentId target, uint32_t skill);
    void QueueSkillActivation(AgentId target, uint32_t skill);
    void QueueProjectile(uint32_t key, float flightTime, uint32_t effect, float x, float y, uint32_t plane);
    void QueueEmote(uint32_t seqId, uint32_t flags, uint32_t variant);
    // An equipment prop's item (0 main hand, 1 off hand) taken up again, as after a cinematic.
    void QueueEquip(uint32_t prop, uint32_t itemId);
    // A cinematic ended: a character it left in its scripted animation (60) plays its movement or
    // idle animation again (61 while dead).
    void EndCinematic();
    void QueueActivationTime(float seconds);
    // Waits until a type-14 trigger with parameter a = value... of the same proc, or AvCharRelease.
    void QueueBarrier(void (*proc)(), uint32_t value);
    void RemoveAction(ActionChar* action);
    void MoveToSideline(ActionChar* action, bool leaveSequence);
    void ProcessActions();
    // The frame's scheduler step.
    void RunScheduler();
    // Drops everything queued without showing it (the layer's shut-down, when the triggers and
    // ghosts are already gone).
    void DiscardActions();
    // Applies the effects an action holds, then removes it.
    void CompleteAction(ActionChar* action);
    uint32_t QueuedActionCount() const;

    // ---- Triggers' follow-ups ----
    void EnterAlert();
    void LeaveAlert(bool keepTrigger);
    void ArmIdleVariation();
    void PlayFollowUp(int32_t ended);

    // ---- Effects and visible data ----
    EffectChar* CreateEffect(int32_t code);
    void RemoveEffect(EffectChar* effect);
    void SetAura(uint32_t aura, bool on);
    void PulseHighlight();
    // False (logged, nothing changed) for an amount above 0 or not a number.
    bool Damage(AgentId source, float amount, uint32_t value, uint32_t flags);
    void SetMark(uint32_t value);
    void ShowGain(uint32_t number);
    void ShowNotice(uint32_t kind, uint32_t number);
    void SetLevelUp(uint32_t level);
    void AttackResult(AgentId source, uint32_t result);
    void SetAllegiance(uint32_t allegiance);
    void PlayEffectOn(AgentId target, uint32_t effect);
    void StatChange(AgentId source, uint32_t stat, float delta, uint32_t value, uint32_t flags);
    void SetStat(uint32_t stat, float target, float rate);
    void ShowEffectIcon(uint32_t value);
    void SetStatMax(uint32_t stat, uint32_t max);
    void SetStatRate(uint32_t stat, float rate);
    void EnergyChange(uint32_t stat, float delta);
    void SetStatusNow(uint32_t status);
    void SetStatus(uint32_t status);
    void KnockBack(float duration);
    // The frame's effect step: the free effects at the head of the queue.
    void ProcessEffects();
    void ProcessEffect(EffectChar* effect);
    void ChangeStatus(uint32_t status);

    // ---- Combat and emotes ----
    void SetAttackSpeed(float interval, float modifier);
    void AttackTiming(int32_t animation, uint32_t seqId, int32_t seqIndex, bool flag, float interval,
                      uint32_t swingStreak, uint32_t projStreak, float* outDuration, float* outHit,
                      uint32_t* inoutParam);
    void PlayHitReaction(AgentId victim, uint32_t flags, uint32_t value);
    void ImpactSpark(AgentId other, uint32_t kind);
    void ShowDamage(AgentId source, float amount, float applied, uint32_t value, uint32_t flags);
    // The weapon's trail for a swing's seconds (only once the view is drawn).
    void StartStreak(uint32_t streakClass, float duration);
    // A cinematic's sequence (animation 60 with the flag, else 59); false when nothing plays.
    bool ScriptedSequence(uint32_t seqId, bool flag, uint32_t variant);
    void EndScriptedSequence();

    // Steps of the update, each on its own.
    void WaterStep();
    void MovementStep();
    void LipSyncStep();
    void FadeStep(float elapsed);
    void BarStep(float elapsed);

    void EnterPose();
    // The first pending trigger of a type.
    CTrigger* FindPendingTrigger(int32_t type);
    // The queue's follow-ups of the trigger types the animation module does not handle.
    void OnQueueTrigger(CTrigger* trigger);

private:
    void ActAttack(ActionChar* action);
    void ActInstantSkill(ActionChar* action);
    void ActSkillActivation(ActionChar* action);
    void ActSkillStop(bool activation);
    void ActStop(ActionChar* action);
    void ActEmote(ActionChar* action);
    void ActProfessionEmote(ActionChar* action);
    // The dance's partner or effect by profession; *seq becomes the plain dance without either.
    void StartDance(uint32_t flags, uint32_t* seq);
    void ActSequenceEffect(ActionChar* action, bool second);
    void LaunchProjectile(ActionChar* action);
    void AttachToTrigger(ActionChar* action, int32_t typeA, int32_t typeB);
    void OnHitReactionMoment(CTrigger* trigger);
    void DamageEffect(EffectChar* effect);
    void StatChangeEffect(EffectChar* effect);
    void KnockBackEffect(float duration);
    void AttackResultEffect(EffectChar* effect);
    void Die();
    void Resurrect();
    void StartHitFlash();
    void StartSkillEffects(const ::ConstSkill* skill, float t);
    void ApplyFade();
    void PlayWithStance(int32_t animation);
    void PlayIdle();
    // The idles follow a new stance: the movement or idle choice (61 while dead) plays again.
    void RestartIdleAnimation();
    void PlayMovementOrIdle();
    void* AnimGet(HModel model, uint32_t recordFlags);
    void AddMapObject();
    void SetSlotInBoth(uint32_t slot, uint32_t itemId);
};

// ---- What the character view asks of its neighbouring modules ----
// One entry per operation, by name; null entries do nothing and answer 0 (or the value beside).
struct AvCharHooks {
    // The model and equipment: the model for the view, the held items, a rebuild at a new texture
    // resolution keeping the equipment, the guild tabard and team colour, the armour bits of body
    // slots. Null entries use the view's own (CChar::BuildModel and the rest).
    void (*BuildModel)(CChar* view);
    void (*SetHeldItems)(CChar* view, uint32_t weapon, uint32_t offhand);
    void (*RebuildModel)(CChar* view);
    void (*RefreshTabard)(CChar* view);
    uint32_t (*GetArmorBits)(CChar* view, uint32_t slot);
    // Triggers and animation follow-ups.
    void (*ArmIdleVariation)(CChar* view);
    void (*CancelTrigger)(CChar* view, int32_t type);
    // Effects and visible data: entering the pose, processing the free effects.
    void (*EnterPose)(CChar* view);
    void (*ProcessEffects)(CChar* view);
    // The action scheduler.
    void (*RunScheduler)(CChar* view, float elapsed);
    // Animation choice and playback: the movement animation (63 standing), an animation's rank,
    // playing one (looked up), the idle choice, applying a chosen sequence at drawing.
    int32_t (*ChooseMovement)(CChar* view);
    int32_t (*AnimationRank)(int32_t animation);
    void (*PlayAnimation)(CChar* view, int32_t animation);
    int32_t (*ChooseIdle)(CChar* view);
    void (*ApplySequence)(CChar* view);
    void (*ReleaseAnimData)(CChar* view);
    // Combat and emotes: the dancer list.
    void (*DancerRemove)(CChar* view);
    // Linked objects and pending effect models.
    void (*LinkObjectAdd)(CChar* view, uint32_t type, uint32_t key, uint32_t fileId, float scale,
                          uint32_t flags);
    void (*LinkObjectsRemove)(CChar* view, uint32_t type, uint32_t key, uint32_t fade);
    // All but type 11, at once.
    void (*LinkObjectsClear)(CChar* view);
    // A pending ghost of a data file on the agent (mode 0 follows, 1 placed once), or at a point
    // when agent is 0.
    void (*PendingGhostAdd)(CChar* view, uint32_t fileId, uint32_t mode, uint32_t modelFlags,
                            uint32_t ghostFlags, AgentId target, uint32_t sequenceId, const Vec3* position);
    void (*PendingGhostsRemove)(CChar* view);
    // Sounds: a footstep (model, foot, sound set, ground kind / 4, position, followed) and the
    // armour's sound.
    void (*FootstepSound)(CChar* view, uint32_t foot, uint32_t soundSet, uint32_t groundKind,
                          const Vec3& position, bool followed);
    void (*ArmorSound)(CChar* view, uint32_t armorBits, const Vec3& position, bool followed);
    // Shadows: create (marked: the followed character's, always ranked first) and update with the
    // frame's animation seconds and the eye's distance (true when drawing the shadow animated the
    // model already), close.
    bool (*ShadowUpdate)(CChar* view, bool marked, float seconds, float eyeDistance);
    void (*ShadowClose)(CChar* view);
    // Footprints: a print at a point (kind 0..3) and the visited-spot grid.
    void (*Footprint)(CChar* view, const Vec3& point, const Vec2& facing, float scale, uint32_t kind);
    void (*TrailGridMark)(float x, float y);
    // Animation data of a model (emotes with it or not), whether the character's animation data
    // has an animation, and the strike sound kind of a weapon's strike type; until the animation
    // and sound modules give them, null answers no data, no animation and kind 0.
    void* (*AnimGet)(CChar* view, HModel model, bool withEmotes);
    bool (*HasAnimation)(CChar* view, int32_t animation);
    uint32_t (*SoundKindFromItemType)(uint32_t strikeType);
    // The current map's surface kind (1..3 choose the water effects; 0 none): the program gives
    // the map's water mode.
    uint32_t (*MapGetSurfaceKind)();
    // Shadows: fading out over seconds.
    void (*ShadowFadeOut)(CChar* view, float seconds);
};
void AvCharSetHooks(const AvCharHooks* hooks);
// The model a character gets until the composites build it: an empty model at its position.
void AvCharBuildFixtureModel(CChar* view);
// The bar's 16 vertices for a fraction and the highlight row (0 or 1).
void AvCharBarGeometry(float fraction, uint32_t highlight, CharBarVertex out[16]);
const AvCharHooks& AvCharGetHooks();

// The stance (animation letter) and strike sound kind that the held items' kinds select; '.' is an
// empty or unknown hand. code598: the main-hand carried object has item code 598.
struct AvCharHeld {
    uint8_t stance;
    uint8_t impact;
};
AvCharHeld AvCharStanceOf(uint8_t mainKind, uint8_t offKind, bool code598, uint32_t strikeSoundKind);
// The composite id and dye extra a look item of the server names (43 when it names none); false
// for an item without a composite id.
bool AvCharLookComposite(uint32_t item, uint32_t* id, uint32_t* extra);
// The armour bits of an item's class flags or a model's geometry flags (0x8 when none is mapped).
uint32_t AvCharArmorBits(uint32_t source);

}  // namespace IAgentView

// ---- Per-agent character data by agent id ----
// Ids at or above AGENT_MAX_ID are refused: setters drop them with a log line, reads answer the
// neutral values. AvCharDataGet creates the record on first use.
IAgentView::CCharData* AvCharDataGet(AgentId agent);
uint32_t AvCharDataGetLevel(AgentId agent);
uint32_t AvCharDataGetProfession(AgentId agent, uint32_t which);
uint32_t AvCharDataGetStatus(AgentId agent);
uint32_t AvCharDataIsKnown(AgentId agent);
// {value, max, rate, target, status} as the interface reads a stat.
struct AvCharStatInfo {
    float value;
    uint32_t max;
    float rate;
    float target;
    uint32_t status;
};
void AvCharDataGetStat(AgentId agent, uint32_t stat, AvCharStatInfo* out);
void AvCharDataReset(AgentId agent);
void AvCharDataTick(float elapsed);
// The writes for agents without a view.
void AvCharDataSetGuild(AgentId agent, uint32_t guild);
void AvCharDataSetLevel(AgentId agent, uint32_t level);
void AvCharDataSetProfessions(AgentId agent, uint32_t primary, uint32_t secondary);
void AvCharDataSetPose(AgentId agent, uint32_t pose);
void AvCharDataSetTeamColor(AgentId agent, uint32_t index);
void AvCharDataSetStat(AgentId agent, uint32_t stat, float target, float rate);
void AvCharDataSetStatRate(AgentId agent, uint32_t stat, float rate);
void AvCharDataStatDelta(AgentId agent, uint32_t stat, float delta);
void AvCharDataSetStatMax(AgentId agent, uint32_t stat, uint32_t max);
void AvCharDataEnergyDelta(AgentId agent, float delta);
// With notify, UI_MSG_AGENT_STATUS goes out when the bits the interface watches changed.
void AvCharDataSetStatus(AgentId agent, uint32_t status, bool notify);
// Frees every record (the layer's shut-down).
void AvCharDataShutdown();
uint32_t AvCharDataCount();

// ---- Static resources, the agentless character, owner pairs ----
void AvCharInit();
void AvCharShutdown();
IAgentView::CChar* AvCharGetAgentless();
void AvCharOwnerAdd(AgentId itemAgent, AgentId ownerAgent);
void AvCharOwnerRelease(AgentId ownerAgent);
uint32_t AvCharOwnerCount();
// The pointer's bob phase, advanced once per frame.
void AvCharTickPointer(float elapsed);
float AvCharGetPointerPhase();
void AvCharSetPointerPhase(float phase);
// Fills the hook table's entries of the character view (init, shut-down, view creation, data
// update, pointer clock, followed flag, the cinematic's end and the equipment it queues).
void AvCharSetViewHooks(AvHooks* hooks);

// ---- The action layer ----
// Float parameters of queued actions and effects travel as their bits.
uint32_t AvCharFloatBits(float value);
float AvCharBitsFloat(uint32_t bits);
// Runs proc at once when no action of any character is queued, else once every earlier action has
// left the global sequence list.
void AvCharDefer(void (*proc)());
// Completes the agentless character's barrier that waits with proc.
void AvCharRelease(void (*proc)());
// The agentless character's barrier.
void AvCharQueueBarrier(void (*proc)(), uint32_t value);
// The global sequence list's head is over 5 s old and the clock past 30 s.
bool AvCharIsSequenceStalled();
uint32_t AvCharSequenceCount();
// The next attack or instant skill of any character carries the flag.
void AvCharSetNextAttack();
// The last action that effects join: {code, agent}; code -1 when none (agent 0 is the agentless
// character).
void AvCharGetLastAction(int32_t* code, AgentId* agent);
float AvCharPendingActivationTime();
// The place word of a point effect: plane (16 bits), scale (8 bits, 255 above 254), kind.
uint32_t AvCharPackEffectPlace(uint32_t plane, uint32_t scale, uint32_t kind);
// An effect model at a point on the ground for a scale's seconds (0: its own length).
void AvCharPlayEffectAt(float x, float y, uint32_t plane, uint32_t effect, uint32_t scale, uint32_t kind);
void AvCharSetPendingActivationTime(float seconds);
// The dancer list: a dancer's partner ghost is released.
void AvCharReleaseDancer(AgentId agent);
uint32_t AvCharDancerCount();
// Forgets the dancer list (the ghosts are gone with their layer).
void AvCharDancersReset();
// The trigger table's m_animFlags bits and fire-on-flush mark of a type.
uint32_t AvCharTriggerBits(int32_t type);
bool AvCharTriggerFiresOnFlush(int32_t type);
// Clears the layer's action state (the layer's start and end).
void AvCharActionReset();
// Fills the character view's hook entries of the action queue, effects and combat, and the view
// layer's (congestion test, agentless flush).
void AvCharActionSetHooks(IAgentView::AvCharHooks* hooks);
void AvCharActionSetViewHooks(AvHooks* hooks);
