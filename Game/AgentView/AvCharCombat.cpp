// How a character view stages its fights and emotes: the swing timed so that its hit lands when
// the server's attack interval says, skills with their casting animations, interruptions,
// projectile launches, the victim's reaction (impact sound, spark, flinch), damage numbers, stat
// changes, knock-back and emotes.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelPreload.h"
#include "Engine/Text/TextFile.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvProj.h"
#include "Game/AgentView/AvSound.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Queued actions are turned into animations plus timed triggers, and queued effects into numbers,
// sparks, sounds and stat updates on the view. An attack or skill picks a sequence, reads the
// moment of its hit event and either stretches the sequence or delays it, so that the event meets
// the wanted hit time; the triggers added then drive the later steps. Methods given an ActionChar
// remove it themselves when done, except LaunchProjectile. Effects find the attacker through the
// action they hang on, and floats travel as bit patterns in the parameter words. The attack speed
// must be set before a swing, the streak class chosen by an attack is reused by the projectile
// launched after it, and the skill id is kept until a stop reports it.
uint32_t AvCharEffectFile(uint32_t effect, AgentId agent);

namespace IAgentView {

namespace {

// Infinity marks a sequence event that does not exist, so isfinite is the test for presence.
// Passed to PlayAnimation as a duration, it asks for no stretching.
constexpr float CBT_INF = std::numeric_limits<float>::infinity();
// Trigger types: AddTrigger files a timed step under one of these and CancelTrigger withdraws it
// by the same number, so a step added under a new type also needs cancelling in ActSkillStop. Type
// 2 is used as a bare literal below.
constexpr int32_t CBT_TRIG_ATTACK = 4;
constexpr int32_t CBT_TRIG_SKILL = 5;
constexpr int32_t CBT_TRIG_HIT = 6;
constexpr int32_t CBT_TRIG_ATTACK_END = 7;
constexpr int32_t CBT_TRIG_REACTION = 8;
constexpr int32_t CBT_TRIG_FLASH_END = 13;
constexpr int32_t CBT_TRIG_RELEASE = 14;
constexpr int32_t CBT_TRIG_SWING = 18;
constexpr int32_t CBT_TRIG_KNOCK = 19;
constexpr uint32_t CBT_FILE_INTERRUPT = 22223;
// Indexed by the kind given to ImpactSpark: 0 for an ordinary hit, 1 for an attack result, 2 for a
// critical hit.
constexpr uint32_t kCbtSpark[3] = {9172, 284021, 80843};
// A random number masked with 7 picks an entry, so repeats act as weights: slot 2 comes up three
// times in eight, slot 3 twice, and slots 4, 5 and 6 once each. The table must keep eight entries
// to match the mask.
constexpr uint32_t kCbtBodySlots[8] = {2, 2, 2, 3, 3, 4, 5, 6};

// No animation ranks -1, below the thresholds used here, so an idle view is not refused an emote,
// a knock-back or a scripted sequence.
int32_t CbtRank(int32_t animation) {
    return animation == CHAR_ANIMATION_NONE ? -1 : int32_t(AvCharAnimRow(animation).rank);
}

// Gives null both for agent 0 and for an agent without a character view, so callers test the
// result before using it.
CChar* CbtView(AgentId agent) {
    return agent ? static_cast<CChar*>(AvManagerFindChar(agent)) : nullptr;
}

// Does nothing for file 0 or while the hook is not installed, which lets callers pass a failed
// file lookup straight in.
void CbtGhost(CChar* view, uint32_t fileId, uint32_t mode, uint32_t ghostFlags, AgentId target) {
    if (fileId && AvCharGetHooks().PendingGhostAdd)
        AvCharGetHooks().PendingGhostAdd(view, fileId, mode, (view->m_charFlags & CHAR_FLAG_FOLLOWED) ? 8 : 0,
                                         ghostFlags, target, 0, nullptr);
}

// The message is a zero-filled block of eight words, so unused words read 0 and the list may hold
// at most eight.
void CbtBroadcast(uint32_t id, std::initializer_list<uint32_t> words) {
    uint32_t msg[8] = {};
    uint32_t n = 0;
    for (uint32_t w : words)
        msg[n++] = w;
    FrameBroadcastMsg(id, msg, nullptr);
}

// The skill row of a server's skill id; null (logged) past the table.
const ConstSkill* CbtSkill(uint32_t skill, AgentId agent) {
    // The id comes from the server and indexes a table, so it is checked before the lookup;
    // callers must handle null.
    if (skill >= SKILL_COUNT) {
        LogMsg(LOG_ERROR, "(AgentId=%u) skill %u is unknown: its action is dropped", agent, skill);
        return nullptr;
    }
    return ConstSkillGet(skill);
}

// A skill row names the sequences its casting or attack plays in place of the stance's own in its
// two plain words (0: none), and the streak its attack trails in its third selector byte (0: none).
uint32_t CbtSkillOverride(const ConstSkill* skill, uint32_t i) {
    return skill->words[i];
}
uint32_t CbtSkillStreak(const ConstSkill* skill) {
    return skill->selector[2];
}

// The skill's own sequence for the animation, else the animation's looked up for the stance;
// seqIndex -1 when neither exists.
void CbtSkillSequence(CAnimData* data, uint32_t stance, const ConstSkill* skill, int32_t animation,
                      uint32_t* seqId, int32_t* seqIndex) {
    *seqId = 0xFFFFFFFFu;
    *seqIndex = -1;
    if (!data)
        return;
    // The skill's first named sequence wins, then its second, and only then the stance's own. The
    // direct lookup takes its outputs as index then id, the reverse of AvCharAnimLookup.
    for (uint32_t i = 0; i < 2; ++i)
        if (const uint32_t base = CbtSkillOverride(skill, i))
            if (AvCharAnimLookupDirect(data, stance, base, seqIndex, seqId))
                return;
    // The index is put back to -1 on failure, since callers judge success by the index alone.
    if (!AvCharAnimLookup(data, stance, animation, seqId, seqIndex))
        *seqIndex = -1;
}

// The sequence event's moment in seconds from the start, or +infinity when the sequence has none.
float CbtEvent(HModel model, int32_t seqIndex, uint32_t event) {
    // The negative index must be caught here, before the cast below would turn it into a huge
    // unsigned one.
    if (!model || seqIndex < 0)
        return CBT_INF;
    return AvSeqGetEventTime(model, uint32_t(seqIndex), event);
}

bool CbtFollowed(const CChar* view) {
    return (view->m_charFlags & CHAR_FLAG_FOLLOWED) != 0;
}

}  // namespace

// ---- Attacks ----

void CChar::SetAttackSpeed(float interval, float modifier) {
    // Both come from the server: a speed that would stop or reverse the swing is refused.
    if (!(interval > 0 && std::isfinite(interval)) || !(modifier > 0 && std::isfinite(modifier))) {
        // The check is written as a negated "greater than", so NaN is refused as well. A refused
        // pair leaves the previous speed in force.
        LogMsg(LOG_ERROR, "(AgentId=%u) attack speed %g x %g refused", m_agent, double(interval),
               double(modifier));
        return;
    }
    // The two factors are stored apart and multiplied when a swing starts, so a change affects the
    // next attack and not one whose triggers are already set.
    m_attackInterval = interval;
    m_attackModifier = modifier;
}

// Places the hit at v. With interval 2.0 and no flag, v is 1.0. A sequence whose hit event lies at
// 0.6 waits 0.4 and then starts; one with its event at 1.25 and length 2.5 starts at once,
// squeezed by 0.8 to 2.0, so its event also lands at 1.0.
void CChar::AttackTiming(int32_t animation, uint32_t seqId, int32_t seqIndex, bool flag, float interval,
                         uint32_t swingStreak, uint32_t projStreak, float* outDuration, float* outHit,
                         uint32_t* inoutParam) {
    // A sequence without a hit event counts as hitting almost at its start. The small nonzero
    // value keeps the division below finite and sends any v above about 0.051 into the waiting
    // branch.
    float h = CbtEvent(m_model, seqIndex, 1);
    if (!std::isfinite(h))
        h = 0.001f;
    float r = CBT_INF;
    // Only these two weapon kinds replace the caller's streak word with the projectile streak; for
    // others it stays as passed in. Kind 5 alone also looks for event 19, so r stays infinite for
    // the rest.
    if (m_weaponKind == 5 || m_weaponKind == 28) {
        if (inoutParam)
            *inoutParam = projStreak;
        if (m_weaponKind == 5)
            r = CbtEvent(m_model, seqIndex, 19);
    }
    // Callers lengthen a flagged interval by 1.25, and 1.25 x 0.4 is 0.5, so the flag leaves the
    // hit at half the unlengthened interval: a base of 2.0 becomes 2.5 and still hits at 1.0.
    const float k = flag ? 0.4f : 0.5f;
    const float t = interval * k - 0.1f;
    const float v = t + 0.1f;
    // Event 21 closes the attack. When it is missing, a flagged attack places it 0.3 of the
    // interval after the hit, and an unflagged one goes without.
    float e = CbtEvent(m_model, seqIndex, 21);
    if (!std::isfinite(e) && flag)
        e = interval * 0.3f + v;
    float duration = interval;
    // The 0.05 margin avoids a wait too short to matter: the sequence starts at once when its
    // event comes no more than 0.05 before the wanted hit.
    if (v <= h + 0.05f) {
        // The ratio of wanted to natural hit time scales the whole sequence, so the other events
        // found in it must be scaled by the same factor.
        const float q = v / h;
        const float length =
            (m_model && seqIndex >= 0) ? AvSeqGetDuration(m_model, uint32_t(seqIndex)) : 1.0f;
        duration = length * q;
        // An event the sequence lacks stays absent (q x infinity).
        r = q * r;
        e = q * e;
        PlayAnimation(animation, seqId, seqIndex, duration);
        // A fully transparent character trails nothing. The streak lasts until the hit.
        if (swingStreak && Opacity())
            StartStreak(swingStreak, v);
    } else {
        // The sequence starts w seconds late at its natural speed, so its other events move by w
        // rather than being scaled.
        const float w = v - h;
        r = w + r;
        e = e + w;
        PlayAnimationLookup(35);
        // Packs what the trigger needs to start the swing: animation in bits 24 to 31, the
        // alternate-data mark in bit 23, the streak in bits 16 to 22 and the sequence index below.
        // Animation 41 with streak 1 and index 12 gives 0x2901000C. A streak must fit seven bits,
        // and index -1 becomes 0xFFFF.
        const uint32_t b = uint32_t(animation) << 24 | (m_animDataAlt ? 0x800000u : 0u) |
                           (swingStreak & 0x7F) << 16 | (uint32_t(seqIndex) & 0xFFFF);
        AddTrigger(w, CBT_TRIG_ATTACK, seqId, b);
    }
    // These steps lead up to the hit in order: with v at 1.0 they fall at 0.9, 0.95 and 1.0.
    AddTrigger(t, CBT_TRIG_SWING, 0, 0);
    AddTrigger(t + 0.05f, CBT_TRIG_REACTION, 0, 0);
    AddTrigger(v, CBT_TRIG_HIT, 0, 0);
    if (std::isfinite(r))
        AddTrigger(r, 2, 0, 0);
    if (std::isfinite(e)) {
        // A second swing step precedes the closing event by 0.05, held at 0 when the event comes
        // sooner than that.
        AddTrigger(std::max(e - 0.05f, 0.0f), CBT_TRIG_SWING, 0, 0);
        AddTrigger(e, CBT_TRIG_ATTACK_END, 0, 0);
    }
    // Both outputs are optional. The duration is the stretched length when the sequence started at
    // once, and the plain interval when it has to wait.
    if (outDuration)
        *outDuration = duration;
    if (outHit)
        *outHit = v;
}

void CChar::ActAttack(ActionChar* action) {
    if (m_attackInterval == 0 || m_attackModifier == 0) {
        // The server had not told this view its speed (also a view made again when its agent came
        // back): no swing; the hits that follow still wait on their own triggers.
        LogMsg(LOG_ERROR, "(AgentId=%u) attack before its speed was set: no swing", m_agent);
        RemoveAction(action);
        return;
    }
    // The parameter words here are the target agent in 0, the streak in 1, and two selectors in 2
    // and 3.
    const bool flag = action->param[3] != 0;
    // The flag wins over param[2], and that over an attack animation already under way; 41 is the
    // case with none of them.
    const int32_t animation = flag ? 42 : action->param[2] ? 43 : (m_animFlags & CHAR_ANIM_ATTACK) ? 44 : 41;
    uint32_t seqId = 0xFFFFFFFFu;
    int32_t seqIndex = -1;
    if (auto* data = static_cast<CAnimData*>(CurrentAnimData()))
        if (!AvCharAnimLookup(data, m_stance, animation, &seqId, &seqIndex))
            seqIndex = -1;
    float interval = m_attackModifier * m_attackInterval;
    if (flag)
        interval *= 1.25f;
    // The defaults are streak 1 for the swing and 2 for a projectile; the status word or the
    // weapon kind may replace them.
    uint32_t s = 1, p = 2;
    const uint32_t status = m_dataVisible.status;
    const uint32_t held = (status >> 16) & 0xFF;
    // Bits 16 to 23 of the status select a streak: 6 to 14 map to 13 to 21, and 15 maps to 12. So
    // 8 gives 15 for both swing and projectile.
    if (held >= 6 && held <= 15) {
        s = p = held == 15 ? 12 : held + 7;
        // The parameter is written as well because AttackTiming overwrites it only for weapon
        // kinds 5 and 28, and the streak class is read back from it afterwards.
        action->param[1] = s;
    } else if (((status >> 24) & 0x7F) == 2) {
        if (m_weaponKind == 35)
            s = 9;
        else if (m_weaponKind == 27)
            s = 10;
        else if (m_weaponKind == 36) {
            s = p = 10;
            action->param[1] = 10;
        } else if (m_weaponKind == 15)
            s = 11;
    }
    AttackTiming(animation, seqId, seqIndex, flag, interval, s, p, nullptr, nullptr, &action->param[1]);
    // Must follow AttackTiming, which may have changed the word. LaunchProjectile reads this field
    // later to give the projectile its streak.
    m_streakClass = uint8_t(action->param[1]);
    EnterAlert();
    if (CChar* target = CbtView(action->param[0]))
        target->EnterAlert();
    RemoveAction(action);
}

// ---- Skills ----

void CChar::StartSkillEffects(const ConstSkill* skill, float t) {
    // The effect depends on the actual casting time: below 1.5 seconds uses the first file, 1.5
    // and above the second.
    if (skill->type == 27 && (IsPlayer() || (RecordFlags() & 0x30)))
        CbtGhost(this, t < 1.5f ? 1587 : 1588, 1, 0, 0);
    if (skill->effects[0] && skill->effects[0] < EFFECT_COUNT)
        CbtGhost(this, AvCharEffectFile(skill->effects[0], m_agent), 1, 0, 0);
    if (skill->type == 14)
        CbtGhost(this, 620, 1, 0, 0);
    // The remaining effects are not shown yet. Their models are requested ahead so that they can
    // be ready when a later step needs them; empty and out-of-range entries are skipped.
    for (uint32_t i = 1; i < 6; ++i) {
        if (skill->effects[i] >= EFFECT_COUNT || !skill->effects[i])
            continue;
        if (const uint32_t file = AvCharEffectFile(skill->effects[i], m_agent)) {
            char16_t path[3];
            MakeArchiveFilePath(file, path);
            ModelPreload(path);
        }
    }
}

void CChar::ActInstantSkill(ActionChar* action) {
    const ConstSkill* skill = CbtSkill(action->param[2], m_agent);
    if (!skill) {
        RemoveAction(action);
        return;
    }
    // Remembered so that a later stop can name the skill in its message.
    m_skillId = uint16_t(action->param[2]);
    const float t = skill->activation;
    StartSkillEffects(skill, t);
    // For skills that do not swing, both reported times are simply the activation time; the swing
    // below replaces them.
    float hit = t, duration = t;
    if (skill->type == 14) {
        const bool flag = action->param[3] != 0;
        uint32_t seqId;
        int32_t seqIndex;
        // The sequence is looked up as 41 or 42 but played under animation 45, which is how
        // ActSkillStop recognises an attack skill's swing.
        CbtSkillSequence(static_cast<CAnimData*>(CurrentAnimData()), m_stance, skill, flag ? 42 : 41, &seqId,
                         &seqIndex);
        // A skill without its own activation time swings at the character's attack interval. With
        // activation 0, interval 2.0 and modifier 0.5 the swing takes 1.0 and hits at 0.5.
        float interval = (t != 0 ? t : m_attackInterval) * m_attackModifier;
        if (flag)
            interval *= 1.25f;
        const uint32_t streak = CbtSkillStreak(skill);
        // An unset speed makes the interval 0. The swing is then skipped, but the alert, the
        // message and the removal still follow.
        if (interval > 0 && std::isfinite(interval)) {
            // A skill without a streak swings without one, while its projectile falls back to
            // streak 2.
            AttackTiming(45, seqId, seqIndex, flag, interval, streak, streak ? streak : 2, &duration, &hit,
                         &action->param[1]);
            m_streakClass = uint8_t(action->param[1]);
        } else {
            LogMsg(LOG_ERROR, "(AgentId=%u) attack skill %u before its speed was set: no swing", m_agent,
                   action->param[2]);
        }
        EnterAlert();
        if (CChar* target = CbtView(action->param[0]))
            target->EnterAlert();
    }
    CbtBroadcast(UI_MSG_AGENT_SKILL_STARTED,
                 {m_agent, action->param[2], AvCharFloatBits(hit), AvCharFloatBits(duration)});
    // Comes last because the message above still reads the action's parameters.
    RemoveAction(action);
}

void CChar::ActSkillActivation(ActionChar* action) {
    const ConstSkill* skill = CbtSkill(action->param[1], m_agent);
    if (!skill) {
        // Its timing still holds: the hit moment comes when the server said.
        const float pending = AvCharPendingActivationTime();
        // The pending time holds for a single activation; left in place, it would be applied to
        // the next skill as well.
        AvCharSetPendingActivationTime(CBT_INF);
        if (std::isfinite(pending))
            AddTrigger(std::max(pending, 0.0f), CBT_TRIG_HIT, 0, 0);
        RemoveAction(action);
        return;
    }
    m_skillId = uint16_t(action->param[1]);
    float t = skill->activation;
    const float pending = AvCharPendingActivationTime();
    // A time sent by the server overrides the one in the skill table.
    if (std::isfinite(pending)) {
        t = pending;
        AvCharSetPendingActivationTime(CBT_INF);
    }
    StartSkillEffects(skill, t);
    EnterAlert();
    // Below 0.1 seconds there is no room for a casting animation, so only the hit step is
    // scheduled, held at 0 or later.
    if (!(t >= 0.1f)) {
        AddTrigger(std::max(t, 0.0f), CBT_TRIG_HIT, 0, 0);
        CbtBroadcast(UI_MSG_AGENT_SKILL_STARTED,
                     {m_agent, action->param[1], AvCharFloatBits(t), AvCharFloatBits(t)});
        RemoveAction(action);
        return;
    }
    // Target 0 counts as the caster itself, which selects the self-cast animations.
    const bool self = action->param[0] == 0 || action->param[0] == m_agent;
    int32_t c, w;
    if (skill->flags & 0x100) {
        c = skill->type == 22 ? 46 : 47;
        w = skill->type == 22 ? 38 : 39;
    } else {
        // Three lengths of casting: up to 0.667 seconds, up to 1.5, and longer. A cast of 1.0 at
        // another agent takes animation 51, with 37 played while waiting; the same cast on oneself
        // takes 50 and 36.
        c = t <= 0.667f ? 52 : t <= 1.5f ? (self ? 50 : 51) : (self ? 48 : 49);
        w = self ? 36 : 37;
    }
    uint32_t seqId;
    int32_t seqIndex;
    CbtSkillSequence(static_cast<CAnimData*>(CurrentAnimData()), m_stance, skill, c, &seqId, &seqIndex);
    // Without a hit event the lead becomes 0, so the casting sequence starts when the activation
    // time ends.
    float l = CbtEvent(m_model, seqIndex, 1);
    if (!std::isfinite(l))
        l = 0;
    // The wait before the sequence must start for its event to meet the activation time. With t
    // 2.0 and the event at 0.5, the waiting animation runs 1.5 seconds first. With t 1.0, the
    // event at 1.25 and length 2.5, d is negative and the sequence plays at once, squeezed to 2.0.
    const float d = t - l;
    if (d <= 0.1f) {
        const float length =
            (m_model && seqIndex >= 0) ? AvSeqGetDuration(m_model, uint32_t(seqIndex)) : 1.0f;
        // Without a hit event the casting plays at its own speed.
        PlayAnimation(c, seqId, seqIndex, l > 0 ? length * t / l : CBT_INF);
    } else {
        PlayAnimationLookup(w);
        // The layout differs from the attack trigger's: animation in bits 16 to 23 and the
        // alternate-data mark in bit 24, with no streak. Animation 51 with index 4 gives
        // 0x00330004.
        const uint32_t b =
            ((m_animDataAlt ? 0x100u : 0u) | uint32_t(c)) << 16 | (uint32_t(seqIndex) & 0xFFFF);
        AddTrigger(d, CBT_TRIG_SKILL, seqId, b);
    }
    AddTrigger(t, CBT_TRIG_HIT, 0, 0);
    CbtBroadcast(UI_MSG_AGENT_SKILL_STARTED,
                 {m_agent, action->param[1], AvCharFloatBits(d + l), AvCharFloatBits(t)});
    RemoveAction(action);
}

// The argument tells the two kinds apart: false stops a swinging attack skill, true a casting one.
// A pending activation time is dropped in both cases, so it cannot leak into the next skill.
void CChar::ActSkillStop(bool activation) {
    AvCharSetPendingActivationTime(CBT_INF);
    if (!activation) {
        RemoveLinkObjects(0, 0);
        if (m_animFlags & 0x100)
            CancelTrigger(CBT_TRIG_ATTACK);
        // With the attack trigger above, this list covers the steps AttackTiming schedules. One
        // left out would still land its hit or sound after the stop.
        for (int32_t type : {2, CBT_TRIG_SWING, CBT_TRIG_REACTION, CBT_TRIG_HIT, CBT_TRIG_ATTACK_END})
            CancelTrigger(type);
        // Returns to standing only if the skill's own swing is playing, so another animation is
        // not cut off.
        if (m_animation == 45)
            PlayAnimationLookup(ChooseStanding());
    } else {
        if (m_animFlags & 0x200)
            CancelTrigger(CBT_TRIG_SKILL);
        CancelTrigger(CBT_TRIG_HIT);
        if (m_animFlags & CHAR_ANIM_CASTING)
            PlayAnimationLookup(ChooseStanding());
        AvSoundPlayEffect(0, m_position, CbtFollowed(this));
    }
    CbtGhost(this, CBT_FILE_INTERRUPT, 1, 0, 0);
    // The message needs the skill id, so it has to go out before the field is cleared.
    CbtBroadcast(UI_MSG_AGENT_SKILL_STOPPED, {m_agent, m_skillId});
    m_skillId = 0;
    m_streakClass = 0;
}

// The parameters are the arrival key in 0, the flight time as float bits in 1, the effect in 2,
// and the target's x, y and ground plane in 3 to 5. The action is not removed here.
void CChar::LaunchProjectile(ActionChar* action) {
    Vec3 start;
    // Prefers the model's own launch point when its animation data has one, and otherwise starts
    // from the main hand.
    GetLinkPointOrCenter(AvCharAnimHasAttachPoint(static_cast<CAnimData*>(CurrentAnimData()), 0xAFF10225)
                             ? 0xAFF10225
                             : MODEL_MAIN_HAND_LINK_KEY,
                         &start);
    Vec3 ground;
    AvGroundPoint(&ground, Vec2{start.x, start.y}, 0);
    // Height grows downwards, so a larger z lies below the ground. Such a start is lifted to one
    // unit above it.
    if (start.z > ground.z)
        start.z = ground.z - 1.0f;
    RemoveLinkObjects(0, 0);
    const uint32_t file = AvCharEffectFile(action->param[2], m_agent);
    const float flight = AvCharBitsFloat(action->param[1]);
    if (file) {
        Vec3 end;
        AvGroundPoint(&end, Vec2{AvCharBitsFloat(action->param[3]), AvCharBitsFloat(action->param[4])},
                      action->param[5]);
        // Aims 24 units above the ground at the target, since smaller z is higher.
        end.z -= 24.0f;
        char16_t path[3];
        MakeArchiveFilePath(file, path);
        // A streak class of 0 leaves the projectile without a trail, as does a failed creation.
        if (CProjectile* proj = AvProjCreate(path, start, end, flight, 0))
            if (m_streakClass)
                AvProjSetStreak(proj, m_streakClass);
        // Only stance 4 has a flight sound, and flights of a quarter second or less are too short
        // for it.
        if (m_stance == 4 && flight > 0.25f)
            AvSoundPlayArrowFlight(flight, start, end, CbtFollowed(this));
    }
    // The actions waiting on the arrival complete when it lands, even without a model to fly.
    AddTrigger(std::isfinite(flight) && flight > 0 ? flight : 0, CBT_TRIG_RELEASE, action->param[0], 0);
}

// ---- The victim's side ----

void CChar::PlayHitReaction(AgentId victimId, uint32_t flags, uint32_t value) {
    // Runs on the attacker's view and acts on the victim's. A victim without a view gets no
    // reaction at all.
    CChar* victim = CbtView(victimId);
    if (!victim)
        return;
    const float hint =
        (CbtFollowed(this) && (m_stance == 4 || m_stance == 8 || m_stance == 7)) ? 2000.0f : 0.0f;
    const bool critical = (flags & 1) != 0;
    const CharStat& h = AvCharDataGet(victimId)->stat[AV_CHAR_STAT_HEALTH];
    // Health is the smaller of target and current value, so a blow already known to kill counts as
    // such before the current value has come down.
    const bool zero = std::min(h.target, h.current) <= 0;
    // With bit 0x80000 the value word carries an item type that decides the strike sound;
    // otherwise the attacker's own impact kind does.
    const uint32_t kind = (flags & 0x80000) ? AvSoundKindFromItemType(value) : m_impactKind;
    // Bit 0x40000 silences the strike only; the spark and the flinch still follow.
    if (!(flags & 0x40000) && m_model) {
        const uint32_t slot = kCbtBodySlots[RandomUnsigned() & 7];
        AvSoundPlayStrike(m_model, kind, victim->GetArmorBits(slot), victim->Position(), hint, critical, zero,
                          CbtFollowed(this) || CbtFollowed(victim));
    }
    // The spark comes before the tests below, so dead or knocked-down victims still show it even
    // though they do not flinch.
    victim->ImpactSpark(m_agent, critical ? 2 : 0);
    if ((flags & 0x10000) || (victim->m_animFlags & CHAR_ANIM_KNOCKED_DOWN) || victim->IsDead() ||
        !victim->m_model)
        return;
    auto* data = static_cast<CAnimData*>(victim->CurrentAnimData());
    uint32_t seqId = 0;
    int32_t seqIndex = -1;
    if (!data || !AvCharAnimLookup(data, victim->m_stance, victim->m_dataVisible.TestStatus(0x4000) ? 54 : 53,
                                   &seqId, &seqIndex))
        return;
    // Kept as 32-bit values: the model compares the ramps with the length in whole time units.
    if (critical)
        ModelBlendSequence(victim->m_model, uint32_t(seqIndex), 0, 0.4f, 0.1f, 0.3f, 0.8f);
    else
        ModelBlendSequence(victim->m_model, uint32_t(seqIndex), 0, 0.25f, 0.05f, 0.2f, 0.5f);
}

void CChar::ImpactSpark(AgentId other, uint32_t kind) {
    // The kind indexes the three-entry spark table, so larger values must stop here.
    if (kind > 2)
        return;
    // This direction stays when the other agent has no view or stands on the same spot, where
    // dividing by the distance would fail.
    Vec2 dir = {1, 0};
    if (CChar* o = CbtView(other)) {
        const float dx = o->Position().x - m_position.x, dy = o->Position().y - m_position.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len > 0)
            dir = Vec2{dx / len, dy / len};
    }
    // The spark sits on the side facing the other agent, at half the pick radius and 45 percent of
    // the pick height. A radius of 24 and a height of 80 put it 12 units out and 36 up.
    const float half = PickRadius() * 0.5f;
    const Vec3 at = {m_position.x + dir.x * half, m_position.y + dir.y * half,
                     m_position.z - PickHeight() * 0.45f};
    if (AvCharGetHooks().PendingGhostAdd) {
        const bool followed = CbtFollowed(this) || (CbtView(other) && CbtFollowed(CbtView(other)));
        AvCharGetHooks().PendingGhostAdd(this, kCbtSpark[kind], 8, 0, followed ? 4 : 0, 0, 0, &at);
    }
}

void CChar::StartHitFlash() {
    // A flash already running is neither doubled nor prolonged; several hits within 0.15 seconds
    // share one.
    if (!AvManagerIsEnabled() || (m_charFlags & CHAR_FLAG_HIT_FLASH))
        return;
    m_charFlags |= CHAR_FLAG_HIT_FLASH;
    if (m_model)
        ModelEffectAdd(m_model, 8);
    AddTrigger(0.15f, CBT_TRIG_FLASH_END, 0, 0);
}

// The amount is a signed fraction of maximum health and is used for display; applied is what moves
// the visible health. In the flags, bit 2 marks a gain.
void CChar::ShowDamage(AgentId source, float amount, float applied, uint32_t value, uint32_t flags) {
    const bool observing = AvManagerIsObserving() != 0;
    const bool own = (m_charFlags & CHAR_FLAG_OWN) != 0;
    CChar* sourceView = CbtView(source);
    // Numbers appear when the view or the source has the own flag, or when an observer follows
    // this character.
    const bool shown = own || (CbtFollowed(this) && MissionCliIsObserver()) ||
                       (sourceView && (sourceView->m_charFlags & CHAR_FLAG_OWN));
    if (shown) {
        // With a maximum of 480 and an amount of -0.25, n is -120, and the damage message below
        // carries 120.
        const int32_t n = int32_t(std::lround(float(m_dataVisible.stat[AV_CHAR_STAT_HEALTH].max) * amount));
        const uint32_t colour = (flags & 2)                        ? 0xFF00FFFF
                                : (observing || m_allegiance != 3) ? 0xFFFF8080
                                                                   : 0xFFFFFF00;
        // A gain that rounds to 0 still counts as positive, so it is not announced as damage
        // taken.
        const bool positive = n >= 1 || (n == 0 && (flags & 2));
        if ((observing || colour == 0xFFFF8080) && !positive)
            CbtBroadcast(UI_MSG_AGENT_DAMAGE_TAKEN, {uint32_t(-n), value});
        // No number floats over an invisible character; a hidden hit is reported by message
        // instead.
        if (Opacity() == 0) {
            if (!observing && colour == 0xFFFF8080)
                CbtBroadcast(UI_MSG_AGENT_HIDDEN_DAMAGE, {colour, 1});
        } else if (value == 0) {
            // The overlay reads the number from the word a1 fills and the kind from the value's
            // word, where the skill number carries the colour too.
            ShowFloatValue(uint32_t(n), source, colour);
        } else if (value < SKILL_COUNT) {
            ShowFloatSkill(value, uint32_t(n), source, colour);
        }
    }
    // A dead character's health stays as it is. Otherwise the change starts from the smaller of
    // target and current, the same value that counts as its health elsewhere.
    if (!m_dataVisible.TestStatus(CHAR_STATUS_DEAD)) {
        CharStat& h = m_dataVisible.stat[AV_CHAR_STAT_HEALTH];
        h.current = AvCharStatAddClamped(std::min(h.target, h.current), applied, nullptr);
    }
}

void CChar::DamageEffect(EffectChar* e) {
    const float amount = AvCharBitsFloat(e->param[1]);
    const uint32_t flags = e->param[4];
    // Bit 4 skips the whole of ShowDamage, so the visible health is not changed here either. Only
    // the critical bit is passed on.
    if (!(flags & 0x4))
        ShowDamage(e->param[0], amount, AvCharBitsFloat(e->param[2]), e->param[3], flags & 1);
    StartHitFlash();
    EnterAlert();
    // The chance of a cry is twice the share of health lost: 0.5 for a quarter of the health,
    // certain from a half upwards. The sound grows at the same quarter and half marks, so -0.25
    // gives kind 3.
    if (amount != 0 && RandomFloat() < -2.0f * amount && m_model) {
        const uint32_t kind = amount <= -0.5f ? 4 : amount <= -0.25f ? 3 : 2;
        AvSoundPlayModelSound(m_model, kind, m_position, CbtFollowed(this));
    }
    ActionChar* action = e->action;
    CChar* attacker = action ? CbtView(action->agent) : nullptr;
    if (!attacker)
        return;
    attacker->EnterAlert();
    // The music is told of combat only when exactly one of the two belongs to the party.
    if (((attacker->m_charFlags ^ m_charFlags) & CHAR_FLAG_PARTY) != 0)
        AV_HOOK_CALL(AvMusicNoteCombat, attacker->Agent(), m_agent);
    uint32_t reaction = flags;
    uint32_t value = e->param[3];
    // The action's code adjusts the reaction: 22 silences the strike, while 12 supplies an item
    // type in its first parameter to replace the value word.
    if (action->code == 22) {
        reaction |= 0x40000;
    } else if (action->code == 12) {
        reaction |= 0x80000;
        value = action->param[1];
    }
    if (!(flags & 0x20000))
        attacker->PlayHitReaction(m_agent, reaction, value);
}

void CChar::StatChangeEffect(EffectChar* e) {
    const uint32_t stat = e->param[1];
    const float delta = AvCharBitsFloat(e->param[2]);
    const float applied = AvCharBitsFloat(e->param[3]);
    const uint32_t flags = e->param[5];
    uint32_t file = 0;
    uint32_t mode = 0;
    // Energy changes adjust the visible value without a number. Any other stat goes through
    // ShowDamage, which works on health.
    if (stat == AV_CHAR_STAT_ENERGY) {
        // Bit 1 suppresses the value change, and for health the number too; the effect below is
        // still shown.
        if (!(flags & 1)) {
            CharStat& s = m_dataVisible.stat[AV_CHAR_STAT_ENERGY];
            s.current = AvCharStatAddClamped(std::min(s.target, s.current), applied, nullptr);
        }
        file = 9185;
    } else {
        if (delta > 0) {
            // Mode 2 tells ShowDamage that this is a gain, which sets the number's colour.
            file = 9185;
            mode = 2;
        } else if (delta < 0) {
            EnterAlert();
            StartHitFlash();
            file = 9182;
        }
        if (!(flags & 1))
            ShowDamage(e->param[0], delta, applied, e->param[4], mode);
    }
    CChar* source = CbtView(e->param[0]);
    if (file && AvCharGetHooks().PendingGhostAdd)
        AvCharGetHooks().PendingGhostAdd(this, file, 0, 0,
                                         (CbtFollowed(this) || (source && CbtFollowed(source))) ? 4 : 0,
                                         m_agent, 0, nullptr);
}

void CChar::KnockBackEffect(float duration) {
    // A higher-ranked animation is left alone, and the duration must be positive and finite
    // because it is divided and subtracted below.
    if (CbtRank(m_animation) > 0x201 || !(duration > 0) || !std::isfinite(duration))
        return;
    auto* data = static_cast<CAnimData*>(CurrentAnimData());
    uint32_t id56 = 0, id58 = 0;
    int32_t i56 = -1, i58 = -1;
    const bool has56 = data && AvCharAnimLookup(data, m_stance, 56, &id56, &i56) && m_model;
    const bool has58 = data && AvCharAnimLookup(data, m_stance, 58, &id58, &i58) && m_model;
    // Without both sequences the fall and the rise cannot be staged separately, so 58 alone covers
    // the time, stretched to it when it exists.
    if (!has56 || !has58) {
        if (has58)
            PlayAnimation(58, id58, i58, duration);
        else
            PlayAnimationLookup(58);
        return;
    }
    float l56 = AvSeqGetDuration(m_model, uint32_t(i56));
    float l58 = AvSeqGetDuration(m_model, uint32_t(i58));
    // When both do not fit, they shrink by the same factor: lengths 1.0 and 1.5 in a duration of
    // 2.0 become 0.8 and 1.2, and the second starts at 0.8.
    if (l56 + l58 > duration) {
        const float f = duration / (l56 + l58);
        l56 *= f;
        l58 *= f;
    }
    // A character already down is not thrown again. Its pending step is cancelled and set anew
    // below, so the new duration replaces the old.
    if ((m_animFlags & CHAR_ANIM_KNOCKED_DOWN) && (m_animation == 56 || m_animation == 57))
        CancelTrigger(CBT_TRIG_KNOCK);
    else
        PlayAnimation(56, id56, i56, l56);
    // The step is timed back from the end, so the second sequence finishes exactly when the
    // duration does; its length travels along as float bits.
    AddTrigger(duration - l58, CBT_TRIG_KNOCK, AvCharFloatBits(l58), 0);
}

void CChar::AttackResultEffect(EffectChar* e) {
    EnterAlert();
    CChar* attacker = e->action ? CbtView(e->action->agent) : nullptr;
    if (attacker) {
        attacker->EnterAlert();
        const uint32_t slot = kCbtBodySlots[RandomUnsigned() & 7];
        if (attacker->m_model)
            AvSoundPlayStrike(attacker->m_model, attacker->m_impactKind, GetArmorBits(slot), m_position, 0,
                              false, false, CbtFollowed(this) || CbtFollowed(attacker));
        // Only result 0 sparks, and the spark is aimed at the agent named in the effect.
        if (e->param[1] == 0)
            ImpactSpark(e->param[0], 1);
    }
    // The note is shown only to the viewed agent that caused the result. Results past 5 use the
    // last text.
    if (e->param[0] && e->param[0] == AvManagerGetViewAgent()) {
        static constexpr uint32_t kTexts[6] = {471, 473, 475, 476, 478, 480};
        ShowFloatNote(kTexts[std::min<uint32_t>(e->param[1], 5)], 0, 0xFFFFFF00, 2, 9);
    }
}

// ---- Emotes ----

namespace {

constexpr uint32_t CBT_SEQ_DANCE = 0x43394F1D;
constexpr uint32_t CBT_SEQ_PLAIN_DANCE = 0x31939CBB;

// A dancing character and the partner that dances beside it, ordered by agent.
struct CbtDancer {
    AgentId agent;
    CGhost* ghost;
};
// Shared by all character views. A view with CHAR_FLAG_DANCER set has one entry here, so flag and
// entry must change together.
TArray<CbtDancer> s_dancers;

// Binary search for the first entry not below the agent. That may be another agent's entry or the
// count itself, so callers looking for a match must check both.
uint32_t CbtDancerAt(AgentId agent) {
    uint32_t lo = 0, hi = s_dancers.Count();
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (s_dancers[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t CbtEmoteFile(uint32_t profession) {
    static constexpr uint32_t kFiles[11] = {144780, 144781, 144782, 144780, 144779, 144776,
                                            175338, 175337, 175343, 275022, 275021};
    // Professions above 10 use the first file rather than reading past the table.
    return kFiles[profession <= 10 ? profession : 0];
}

void CbtLink(CChar* view, uint32_t type, uint32_t fileId) {
    if (AvCharGetHooks().LinkObjectAdd)
        AvCharGetHooks().LinkObjectAdd(view, type, 0, fileId, 1.0f, 3);
}

// The record's appearance field 6 (0 without a record).
uint32_t CbtField6(const CharInfo* record) {
    return record ? CharCliAppearanceGet(6, record->appearance) : 0;
}

}  // namespace

// Leaves the sequence alone when a partner or a linked object goes with the dance, and swaps in
// the plain dance otherwise.
void CChar::StartDance(uint32_t flags, uint32_t* seq) {
    const CharInfo* record = CharCliGetCharInfo(m_classId);
    uint32_t p = m_dataVisible.primaryProfession;
    // The visible profession comes first; the record's stands in only when that is 0 and the
    // record carries one of these flags.
    if (p == 0 && record && (record->flags & 0x2030))
        p = record->primary;
    const bool transformed = m_classIdAlt != 0;
    if (!transformed && (flags & 0x2) && (p == 7 || p == 8)) {
        // A dancer that already has a partner keeps it, which prevents a second entry for the same
        // agent.
        if (!(m_charFlags & CHAR_FLAG_DANCER)) {
            const uint32_t rp = record ? record->primary : 0;
            const bool other = CbtField6(record) != 0;
            const uint32_t file = rp == 8 ? (other ? 193194 : 193193) : (other ? 193192 : 193187);
            char16_t path[3];
            MakeArchiveFilePath(file, path);
            CGhost* ghost =
                AvGhostCreateFromFile(path, CBT_SEQ_DANCE, CBT_INF, m_position, GHOST_FLAG_NO_WAIT);
            if (!ghost) {
                // The partner's model is content: without it the character dances alone.
                LogMsg(LOG_ERROR, "(AgentId=%u) dance partner %u could not be made", m_agent, file);
                // Leaves before the flag is set, so the view does not claim a partner it lacks and
                // a later dance tries again.
                return;
            }
            AvGhostSetDirection(ghost, m_facing);
            // Inserting at the searched position keeps the list sorted, which the binary search
            // depends on.
            s_dancers.Insert(CbtDancerAt(m_agent), CbtDancer{m_agent, ghost});
        }
        m_charFlags |= CHAR_FLAG_DANCER;
    } else if (!transformed && (flags & 0x4) && (p == 9 || p == 10)) {
        // The flag keeps the object from being linked a second time; ActEmote uses the same flag
        // for its own object.
        if (!(m_charFlags & CHAR_FLAG_EMOTE_ONESHOT)) {
            CbtLink(this, 1, p == 9 ? 272500 : 272495);
            m_charFlags |= CHAR_FLAG_EMOTE_ONESHOT;
        }
    } else {
        *seq = CBT_SEQ_PLAIN_DANCE;
    }
}

void CChar::ActEmote(ActionChar* action) {
    uint32_t seq = action->param[0];
    const uint32_t flags = action->param[1], variant = action->param[2];
    // An emote gives way to higher-ranked animations: it is dropped, not postponed.
    if (CbtRank(m_animation) > 0x20) {
        RemoveAction(action);
        return;
    }
    int32_t animation = 12;
    if (flags & 0x10) {
        // With both bits set, a repeat of the sequence already playing is dropped, so it does not
        // start over.
        if ((flags & 0x8) && seq == m_seqId) {
            RemoveAction(action);
            return;
        }
        animation = 13;
        if (!(flags & 0x8))
            m_charFlags |= CHAR_FLAG_NEW_SEQUENCE;
    }
    // Without bit 0x8 the old partner leaves first. This has to precede StartDance, which would
    // otherwise see the flag and make no new one.
    if (!(flags & 0x8) && (m_charFlags & CHAR_FLAG_DANCER)) {
        AvCharReleaseDancer(m_agent);
        m_charFlags &= ~CHAR_FLAG_DANCER;
    }
    // Noted before StartDance may change the sequence, so a plain dance still counts as a dance
    // below.
    const bool dance = seq == CBT_SEQ_DANCE;
    if (dance)
        StartDance(flags, &seq);
    if ((flags & 0x1) && !dance && m_classIdAlt == 0 && !(m_charFlags & CHAR_FLAG_EMOTE_ONESHOT)) {
        const CharInfo* record = CharCliGetCharInfo(m_classId);
        CbtLink(this, 5, CbtEmoteFile(record ? record->primary : 0));
        m_charFlags |= CHAR_FLAG_EMOTE_ONESHOT;
    }
    // A missing model and a missing sequence share one result, and both return the character to
    // standing.
    const uint32_t index = m_model ? AvSeqChooseIndex(m_model, seq, variant) : 0xFFFFFFFFu;
    if (index == 0xFFFFFFFFu)
        PlayAnimationLookup(ChooseStanding());
    else
        PlayAnimation(animation, seq, int32_t(index), CBT_INF);
    RemoveAction(action);
}

void CChar::ActProfessionEmote(ActionChar* action) {
    // By profession: the sequence when appearance field 6 is 1, and otherwise.
    static constexpr uint32_t kSeq[11][2] = {
        {0x3730E023, 0x3730E023}, {0x3730E013, 0x3730E023}, {0x3730E013, 0x3730E013},
        {0x4EF90442, 0x51A96BA6}, {0x352AB742, 0x3730E013}, {0x4FA342D5, 0x352AB742},
        {0x51A96BB6, 0x3730E013}, {0x3730E015, 0x352AB742}, {0x3730E015, 0x3730E015},
        {0xD18C4B39, 0xD18C4B3A}, {0xD559E6F2, 0xD559E6F2}};
    const CharInfo* record = CharCliGetCharInfo(m_classId);
    const uint32_t p = record && record->primary <= 10 ? record->primary : 0;
    // Profession 1 takes 0x3730E013 when field 6 is 1 and 0x3730E023 otherwise.
    const uint32_t seq = kSeq[p][CbtField6(record) == 1 ? 0 : 1];
    if (m_model) {
        const uint32_t index = AvSeqChooseIndex(m_model, seq, 0);
        if (index != 0xFFFFFFFFu)
            PlayAnimation(12, seq, int32_t(index), CBT_INF);
    }
    // Selector 0 shows no effect, 1 the first file, and other values the second.
    if (action->param[1])
        CbtGhost(this, action->param[1] == 1 ? 352171 : 352174, 1, 0, 0);
    RemoveAction(action);
}

// ---- Cinematic scripts ----

bool CChar::ScriptedSequence(uint32_t seqId, bool flag, uint32_t variant) {
    // False tells the script that nothing was started: the current animation outranks it, or the
    // model or sequence is missing.
    if (CbtRank(m_animation) > 0x300 || !m_model)
        return false;
    const uint32_t index = AvSeqChooseIndex(m_model, seqId, variant);
    if (index == 0xFFFFFFFFu)
        return false;
    PlayAnimation(flag ? 60 : 59, seqId, int32_t(index), CBT_INF);
    return true;
}

void CChar::EndScriptedSequence() {
    // Only a sequence started with the flag, played as 60, is ended here; one played as 59 is left
    // running.
    if (m_animation == 60)
        PlayAnimationLookup(ChooseStanding());
}

// ---- Weapon streaks ----

void CChar::StartStreak(uint32_t streakClass, float duration) {
    if (!(duration > 0) || !(m_flags & AV_FLAG_MODEL_READY) || !m_model)
        return;
    if (m_weaponKind == '.') {
        // Bare hands: the body's own link point trails.
        AV_HOOK_CALL(AvStreakCreate, streakClass, m_model, duration, 1);
        return;
    }
    if (!m_composite)
        return;
    // Weapon kind ' ' trails from the first two slots, other kinds from the first alone.
    for (uint32_t slot = 0; slot < (m_weaponKind == ' ' ? 2u : 1u); ++slot) {
        if (HModel weapon = CompositeGetLinkModel(m_composite, slot, 0)) {
            AV_HOOK_CALL(AvStreakCreate, streakClass, weapon, duration, 0);
            // The link model comes as a handle that must be closed here, once the streak has been
            // made from it.
            ModelClose(weapon);
        }
    }
}

}  // namespace IAgentView

// Ends the partner and drops its entry; calling it for an agent without one does nothing. The
// view's CHAR_FLAG_DANCER is not touched, so the caller clears it, as ActEmote does.
void AvCharReleaseDancer(AgentId agent) {
    using IAgentView::s_dancers;
    const uint32_t at = IAgentView::CbtDancerAt(agent);
    // The search may return the end of the list or the next higher agent, and neither is a match.
    if (at >= s_dancers.Count() || s_dancers[at].agent != agent)
        return;
    AvGhostEndAfter(s_dancers[at].ghost, 0);
    s_dancers.DeleteOrdered(at);
}

uint32_t AvCharDancerCount() {
    return IAgentView::s_dancers.Count();
}

void AvCharDancersReset() {
    // The ghosts went with the ghost layer's own shut-down.
    IAgentView::s_dancers.Destroy();
}
