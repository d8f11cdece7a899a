// The character view's triggers and what it plays: the trigger list with the per-type bits, the
// animation state machine (an animation starts, takes a speed, and when drawn arms its end and
// footstep triggers) and the choice of the movement and idle animations.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvProj.h"
#include "Game/AgentView/AvSound.h"

#include <cmath>
#include <limits>

namespace IAgentView {

namespace {

// Keeps a character's animation state in two steps. PlayAnimation and SetSequence record what is
// to be played and raise flags in m_charFlags; ApplySequence later hands the sequence to the model
// and arms its triggers. Triggers live in m_triggerList, and m_animFlags mirrors which flagged
// types are pending, so adding, cancelling and firing must keep the two in step. The Choose
// methods only return animation numbers and play nothing. The hook functions at the end expose all
// this to the rest of the agent view.
struct PlayTriggerTypeRow {
    uint32_t event;
    uint32_t animFlags;
    uint32_t fireOnFlush;
};
constexpr uint32_t PLAY_TRIGGER_TYPES = 22;
// Indexed by trigger type. Row 3 carries bit 0x40 and row 10 bit 0x80, the two values
// ApplySequence tests literally, so a changed row needs the same change there.
constexpr PlayTriggerTypeRow s_triggerTypes[PLAY_TRIGGER_TYPES] = {
    {1, 0, 0},  {22, 0, 1}, {19, 0, 1}, {22, 0x40, 1}, {22, 0x100, 1}, {22, 0x200, 1},
    {1, 0, 1},  {21, 0, 1}, {22, 0, 1}, {22, 0, 0},    {22, 0x80, 0},  {22, 0, 0},
    {22, 0, 0}, {22, 0, 1}, {22, 0, 1}, {1, 0, 1},     {1, 0, 1},      {22, 0, 0},
    {18, 0, 1}, {22, 0, 1}, {22, 0, 0}, {22, 0, 1},
};

constexpr int32_t PLAY_TRIGGER_END = 3;
constexpr int32_t PLAY_TRIGGER_FOOTSTEP = 10;
constexpr int32_t PLAY_TRIGGER_LINK_FADED = 21;
constexpr uint32_t EVENT_FOOT_LEFT = 2;
constexpr uint32_t EVENT_FOOT_RIGHT = 6;
constexpr float SCALE_LIMIT = 50.0f;
constexpr uint32_t PLAY_MAP_EXPLORABLE = 1;
constexpr uint32_t STATUS_CRIPPLED = 0x8;
constexpr uint32_t STATUS_IDLE0 = 0x4000;
constexpr uint32_t STATUS_IDLE1 = 0x2000;
constexpr uint32_t RECORD_FLAG_FIDGETS = 0x8000;
// Both speed limits are squares, to be compared with vx*vx + vy*vy: 99225 is 315 squared and 22500
// is 150 squared.
constexpr float SPRINT_SQ = 99225.0f;
constexpr float WALK_SQ = 22500.0f;
// Cosines of 22.5 and 67.5 degrees, the borders of eight 45-degree sectors around the facing.
constexpr float COS_22 = 0.92388f;
constexpr float COS_67 = 0.382683f;

// The five tables are indexed by ChooseMovement's direction: 0 is ahead, 4 is behind, 1 to 3 lie
// on one side and 5 to 7 on the other. Entries 3 to 5 agree in all five, so speed does not change
// the backward animations.
constexpr int32_t kCrippled[8] = {29, 29, 29, 20, 18, 19, 29, 29};
constexpr int32_t kSprint[8] = {30, 30, 26, 20, 18, 19, 25, 30};
constexpr int32_t kWalk[8] = {17, 17, 17, 20, 18, 19, 17, 17};
constexpr int32_t kAlert[8] = {21, 23, 26, 20, 18, 19, 25, 22};
constexpr int32_t kRun[8] = {24, 28, 26, 20, 18, 19, 25, 27};

const PlayTriggerTypeRow& PlayTypeRow(int32_t type) {
    // The unsigned cast lets one comparison catch negative types too: -1 becomes 4294967295.
    if (uint32_t(type) >= PLAY_TRIGGER_TYPES)
        AssertFailed("type < arrsize(s_triggerTypes)", __FILE__, __LINE__);
    return s_triggerTypes[type];
}

CAnimData* PlayAnimData(void* data) {
    return static_cast<CAnimData*>(data);
}

}  // namespace

// ---- Triggers ----

CTrigger* CChar::AddTrigger(float delay, int32_t type, uint32_t a, uint32_t b) {
    const PlayTriggerTypeRow& row = PlayTypeRow(type);
    // The number b travels in the trigger's pointer argument; a handler that wants it casts
    // m_object back to an integer, as OnAction does.
    CTrigger* trigger = AvTriggerCreate(type, delay, a, reinterpret_cast<void*>(uintptr_t(b)), m_agent);
    m_animFlags |= row.animFlags;
    m_triggerList.LinkTail(trigger);
    return trigger;
}

// Returns the first match in list order, whether or not it has fired; the cancel methods skip
// fired triggers.
CTrigger* CChar::FindTrigger(int32_t type) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == type)
            return t;
    return nullptr;
}

// Cancels at most one unfired trigger of the type, the first without actions. Any other unfired
// one keeps the type's bit: with two pending end triggers, the first goes and 0x40 stays set.
void CChar::CancelTrigger(int32_t type) {
    const PlayTriggerTypeRow& row = PlayTypeRow(type);
    bool remaining = false;
    bool cancelled = false;
    for (CTrigger* t = m_triggerList.Head(); t;) {
        // The successor is read first, since t may leave the list when it is cancelled.
        CTrigger* next = m_triggerList.Next(t);
        if (t->m_type == type && !t->m_fired) {
            if (!cancelled && t->m_actions.Empty()) {
                cancelled = true;
                AvTriggerCancel(t);
            } else {
                remaining = true;
            }
        }
        t = next;
    }
    if (!remaining)
        m_animFlags &= ~row.animFlags;
}

// Cancels every unfired trigger of the type that has no actions. One with actions stays pending,
// and the type's bit stays with it.
void CChar::CancelTriggers(int32_t type) {
    const PlayTriggerTypeRow& row = PlayTypeRow(type);
    bool remaining = false;
    for (CTrigger* t = m_triggerList.Head(); t;) {
        CTrigger* next = m_triggerList.Next(t);
        if (t->m_type == type && !t->m_fired) {
            if (t->m_actions.Empty())
                AvTriggerCancel(t);
            else
                remaining = true;
        }
        t = next;
    }
    if (!remaining)
        m_animFlags &= ~row.animFlags;
}

void CChar::OnAction(CTrigger* trigger) {
    const int32_t type = trigger->m_type;
    const PlayTriggerTypeRow& row = PlayTypeRow(type);
    bool other = false;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t != trigger && t->m_type == type && !t->m_fired)
            other = true;
    // The bit is dropped before the handler runs. Were it dropped afterwards, a handler that adds
    // a trigger of the same type would lose the bit AddTrigger had just set.
    if (!other)
        m_animFlags &= ~row.animFlags;
    switch (type) {
        case PLAY_TRIGGER_FOOTSTEP:
            Footstep(uint32_t(trigger->m_data));
            break;
        case PLAY_TRIGGER_LINK_FADED:
            RemoveDetachingLinkObjects(uint32_t(trigger->m_data),
                                       uint32_t(reinterpret_cast<uintptr_t>(trigger->m_object)));
            break;
        default:
            OnQueueTrigger(trigger);
            break;
    }
}

// ---- Playback ----

void CChar::PlayAnimation(int32_t animation, uint32_t seqId, int32_t seqIndex, float duration) {
    const CharAnimRow& row = AvCharAnimRow(animation);
    uint32_t clear = row.keepsAttack ? 0 : CHAR_ANIM_ATTACK;
    // The outgoing animation's bits are collected before m_animation is overwritten. Clearing
    // comes before setting, so a bit that both rows share survives, and the flags are final before
    // SetSequence reads the looping bit.
    if (m_animation != CHAR_ANIMATION_NONE)
        clear |= AvCharAnimRow(m_animation).setBits;
    m_animFlags = (m_animFlags & ~clear) | row.setBits;
    m_animation = animation;
    SetSequence(seqId, seqIndex, duration);
}

// Without animation data, or when the lookup fails, the index is -1: the state still changes to
// the new animation, but the model is given nothing to play. The infinite duration asks for the
// sequence's own speed.
void CChar::PlayAnimationLookup(int32_t animation) {
    uint32_t seqId = 0xFFFFFFFFu;
    int32_t seqIndex = -1;
    if (CAnimData* data = PlayAnimData(CurrentAnimData()))
        if (!AvCharAnimLookup(data, m_stance, animation, &seqId, &seqIndex))
            seqIndex = -1;
    PlayAnimation(animation, seqId, seqIndex, std::numeric_limits<float>::infinity());
}

void CChar::SetSequence(uint32_t seqId, int32_t seqIndex, float duration) {
    m_charFlags |= CHAR_FLAG_RESTART_SEQUENCE;
    // The model is given the sequence anew unless the same index is already looping; then only the
    // triggers are renewed, and the loop runs on without a jump.
    if (!(seqIndex == m_seqIndex && (m_animFlags & CHAR_ANIM_LOOPING)))
        m_charFlags |= CHAR_FLAG_NEW_SEQUENCE;
    float scale = 1.0f;
    // With nothing to play, a length of one second still gives ApplySequence a finite time for the
    // end trigger.
    if (seqIndex == -1 || !m_model) {
        m_seqDuration = 1.0f;
    } else {
        m_seqDuration = AvSeqGetDuration(m_model, uint32_t(seqIndex));
        // An infinite duration must skip the division: it would give scale 0, which passes the
        // range test below and then divides by zero in ApplySequence. A 3-second sequence asked to
        // last 2 seconds gets scale 1.5.
        if (!std::isinf(duration))
            scale = m_seqDuration / duration;
    }
    // Durations come from the server (knock-back times among them): a speed the model cannot play
    // is dropped rather than handed to the drawing.
    if (!(scale >= 0.0f && scale <= SCALE_LIMIT)) {
        // The test is written as a negation so that NaN lands here as well. A 2-second sequence
        // asked to last 0.02 seconds would need scale 100 and plays at 1 instead.
        LogMsg(LOG_ERROR, "Animation scale limit exceeded (agent %u, scale %g)", m_agent, double(scale));
        scale = 1.0f;
    }
    m_animScale = scale;
    m_seqIndex = seqIndex;
    m_seqId = seqId;
}

// The two flags act separately: the new-sequence flag reaches the model, the restart flag renews
// the looping bit and the triggers. With neither set the call does nothing, so it can be made
// repeatedly.
void CChar::ApplySequence() {
    if (!(m_charFlags & (CHAR_FLAG_NEW_SEQUENCE | CHAR_FLAG_RESTART_SEQUENCE)))
        return;
    const uint32_t flags = m_animation == CHAR_ANIMATION_NONE ? 0 : AvCharAnimRow(m_animation).playFlags;
    if ((m_charFlags & CHAR_FLAG_NEW_SEQUENCE) && m_seqIndex != -1 && m_model) {
        // Bit 2 is set, not added: the dead row's flags already carry it, and adding would turn
        // its 7 into 9 and lose the hold at the end.
        const uint32_t play = (m_flags & AV_FLAG_MODEL_READY) ? flags : flags | 2;
        ModelPlaySequenceIndex(m_model, uint32_t(m_seqIndex), play);
    }
    if (m_charFlags & CHAR_FLAG_RESTART_SEQUENCE) {
        // Play flag 4 marks a sequence that does not loop. The bit kept here is what SetSequence
        // tests when the same index is asked for again.
        if (flags & 4)
            m_animFlags &= ~CHAR_ANIM_LOOPING;
        else
            m_animFlags |= CHAR_ANIM_LOOPING;
        // Triggers of the previous run must go before new ones are added; later, these calls would
        // cancel the new ones too. The bit tests spare a walk through the list when none is
        // pending.
        if (m_animFlags & 0x40)
            CancelTriggers(PLAY_TRIGGER_END);
        if (m_animFlags & 0x80)
            CancelTriggers(PLAY_TRIGGER_FOOTSTEP);
        const uint32_t wanted = AvMapGetKind() == PLAY_MAP_EXPLORABLE ? CHAR_FLAG_PARTY : CHAR_FLAG_OWN;
        if ((m_charFlags & wanted) && m_seqIndex != -1 && m_model) {
            // A sequence may lack a foot event; a time that is not finite arms no trigger. The
            // data value tells the feet apart, 0 for left and 1 for right.
            const float left = AvSeqGetEventTime(m_model, uint32_t(m_seqIndex), EVENT_FOOT_LEFT);
            const float right = AvSeqGetEventTime(m_model, uint32_t(m_seqIndex), EVENT_FOOT_RIGHT);
            if (std::isfinite(left))
                AddTrigger(left, PLAY_TRIGGER_FOOTSTEP, 0, 0);
            if (std::isfinite(right))
                AddTrigger(right, PLAY_TRIGGER_FOOTSTEP, 1, 0);
        }
        // The end comes after the played length, not the sequence's own: 3 seconds at scale 1.5
        // end after 2. The trigger carries the animation's number.
        if (m_animation != CHAR_ANIMATION_NONE)
            AddTrigger(m_seqDuration / m_animScale, PLAY_TRIGGER_END, uint32_t(m_animation), 0);
    }
    m_charFlags &= ~(CHAR_FLAG_NEW_SEQUENCE | CHAR_FLAG_RESTART_SEQUENCE);
}

// ---- Choice ----

int32_t CChar::ChooseMovement() {
    Vec3 v;
    GetVelocity(&v);
    const float sq = v.x * v.x + v.y * v.y;
    // An exact zero also keeps the division by the length below from dividing by zero.
    if (sq == 0.0f) {
        if (m_flags & AV_FLAG_TURNING_LEFT)
            return 31;
        if (m_flags & AV_FLAG_TURNING_RIGHT)
            return 32;
        return CHAR_ANIMATION_NONE;
    }
    const float len = std::sqrt(sq);
    const float ux = v.x / len, uy = v.y / len;
    const float d = ux * m_facing.x + uy * m_facing.y;
    // The dot product gives the angle from the facing, and the sign of this cross product gives
    // the side. Facing (1, 0) and moving along (0, 1) give d = 0 and cross = 1, hence direction 6.
    // The borders hold for a facing of unit length.
    const float cross = m_facing.x * uy - m_facing.y * ux;
    uint32_t dir;
    if (d > COS_22)
        dir = 0;
    else if (d < -COS_22)
        dir = 4;
    else if (d > COS_67)
        dir = cross >= 0 ? 7 : 1;
    else if (d > -COS_67)
        dir = cross >= 0 ? 6 : 2;
    else
        dir = cross >= 0 ? 5 : 3;
    // The order sets the priority: crippled beats any speed, and the alert table is reached only
    // at walking-limit speed or above. A non-player faster than 315 gets the alert or run table.
    const int32_t* table = kRun;
    if (m_dataVisible.status & STATUS_CRIPPLED)
        table = kCrippled;
    else if (IsPlayer() && sq >= SPRINT_SQ)
        table = kSprint;
    else if (sq < WALK_SQ)
        table = kWalk;
    else if (m_charFlags & CHAR_FLAG_ALERT)
        table = kAlert;
    return table[dir];
}

int32_t CChar::ChooseIdle() {
    if (IsDead())
        return 61;
    if (m_dataVisible.status & STATUS_IDLE0)
        return 0;
    if (m_dataVisible.status & STATUS_IDLE1)
        return 1;
    // Short-circuiting draws the first random number only for a character that is not alert but
    // fidgets. Such a one gets animation 7 in 5 of 32 calls, 3 in 3 of 32, and 2 otherwise.
    if ((m_charFlags & CHAR_FLAG_ALERT) ||
        ((RecordFlags() & RECORD_FLAG_FIDGETS) && (RandomUnsigned() & 3) == 3))
        return (RandomUnsigned() & 7) < 5 ? 7 : 3;
    return 2;
}

int32_t CChar::ChooseStanding() {
    // Death is tested ahead of movement, so a dead character that still has velocity does not get
    // a running animation.
    if (IsDead())
        return 61;
    const int32_t movement = ChooseMovement();
    return movement != CHAR_ANIMATION_NONE ? movement : ChooseIdle();
}

}  // namespace IAgentView

using IAgentView::CChar;

uint32_t AvCharTriggerBits(int32_t type) {
    return IAgentView::PlayTypeRow(type).animFlags;
}

bool AvCharTriggerFiresOnFlush(int32_t type) {
    return IAgentView::PlayTypeRow(type).fireOnFlush != 0;
}

void AvCharPlaySetHooks(IAgentView::AvCharHooks* h) {
    using IAgentView::CAnimData;
    h->AnimGet = [](CChar*, HModel model, bool withEmotes) -> void* {
        return AvCharAnimGet(model, withEmotes);
    };
    h->HasAnimation = [](CChar* view, int32_t animation) {
        uint32_t seqId = 0;
        int32_t seqIndex = 0;
        auto* data = static_cast<CAnimData*>(view->CurrentAnimData());
        return data && AvCharAnimLookup(data, view->m_stance, animation, &seqId, &seqIndex) != 0;
    };
    // Both pointers are cleared after the release, so that no later call can reach the released
    // data through the view.
    h->ReleaseAnimData = [](CChar* view) {
        AvCharAnimRelease(static_cast<CAnimData*>(view->m_animData));
        AvCharAnimRelease(static_cast<CAnimData*>(view->m_animDataAlt));
        view->m_animData = view->m_animDataAlt = nullptr;
    };
    h->ChooseMovement = [](CChar* view) { return view->ChooseMovement(); };
    h->ChooseIdle = [](CChar* view) { return view->ChooseIdle(); };
    // The absence of an animation has no table row to look up, so it gets the fixed rank -1.
    h->AnimationRank = [](int32_t animation) {
        return animation == IAgentView::CHAR_ANIMATION_NONE
                   ? int32_t(-1)
                   : int32_t(IAgentView::AvCharAnimRow(animation).rank);
    };
    h->PlayAnimation = [](CChar* view, int32_t animation) { view->PlayAnimationLookup(animation); };
    h->ApplySequence = [](CChar* view) { view->ApplySequence(); };
    h->CancelTrigger = [](CChar* view, int32_t type) { view->CancelTrigger(type); };
    AvCharLinkSetHooks(h);
    AvSoundSetCharHooks(h);
    AvCharActionSetHooks(h);
}

void AvCharPlaySetViewHooks(AvHooks* h) {
    h->AvSoundInit = AvSoundInit;
    h->AvSoundShutdown = AvSoundShutdown;
    h->AvProjShutdown = AvProjShutdown;
    h->AvProjUpdateAll = [](float elapsed, TArray<HGrModel>* list) { AvProjUpdateAll(elapsed, list); };
    h->AvGhostStartPending = AvCharPendingTick;
    AvCharActionSetViewHooks(h);
    h->AvCharAnimShutdown = [] {
        AvCharPendingShutdown();
        AvCharAnimShutdown();
    };
}
