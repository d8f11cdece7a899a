// The character view's action queue: what the server reports a character doing, played one action
// after another. An action starts its animation, may arm timed triggers and may wait beside the
// queue until a trigger releases it; effects reported with it are held until it completes. A
// global sequence list orders the actions of every character so that deferred work runs after all
// earlier actions have started. Also the trigger follow-ups of the queue: the alert stance, the
// idle variation and what plays after an animation ends.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/TextFile.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvSound.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace IAgentView {

namespace {

// Class bits of the action codes: 0x1 waits on a hit trigger (type 8 with 0x4, else 6), 0x2 on
// the attack's end (type 7).
constexpr uint32_t ACT_CODES = 28;
// Codes 0 and 17 have class 0x5 and ask for the type 8 trigger first; 11 and 22 have 0x1 and ask
// for type 6 first; 1 and 18 have 0x2 and wait on type 7. The position in the table is the action
// code, so a new code needs its entry at the matching index.
constexpr uint32_t kActClass[ACT_CODES] = {0x5, 0x2, 0, 0x8, 0,   0, 0, 0,   0,   0, 0, 0x1, 0, 0,
                                           0,   0,   0, 0x5, 0x2, 0, 0, 0x8, 0x1, 0, 0, 0x8, 0, 0};

// These values are stored in CTrigger::m_type and select the branch in OnQueueTrigger. They are
// also passed to AvCharTriggerBits and AvCharTriggerFiresOnFlush, so a number changed here must
// still agree with those.
constexpr int32_t ACT_TRIG_ALERT = 1;
constexpr int32_t ACT_TRIG_HAND = 2;
constexpr int32_t ACT_TRIG_END = 3;
constexpr int32_t ACT_TRIG_ATTACK = 4;
constexpr int32_t ACT_TRIG_SKILL = 5;
constexpr int32_t ACT_TRIG_HIT = 6;
constexpr int32_t ACT_TRIG_ATTACK_END = 7;
constexpr int32_t ACT_TRIG_REACTION = 8;
constexpr int32_t ACT_TRIG_IDLE = 9;
constexpr int32_t ACT_TRIG_FLASH_END = 13;
constexpr int32_t ACT_TRIG_RELEASE = 14;
constexpr int32_t ACT_TRIG_PICKUP = 16;
constexpr int32_t ACT_TRIG_SWING = 18;
constexpr int32_t ACT_TRIG_KNOCK = 19;

// Age in seconds of the oldest queued action beyond which RunScheduler stops honouring the waiting
// flag. It is above ACT_CATCH_UP_AGE, so a congested queue goes straight on to the catch-up loop.
constexpr float ACT_CONGESTION_AGE = 6.0f;
constexpr float ACT_CATCH_UP_AGE = 2.0f;
// The catch-up loop ends once the oldest queued action is younger than this, which hands the queue
// back to normal pacing.
constexpr float ACT_CAUGHT_UP_AGE = 0.05f;
// The stall test needs both limits: a global head older than 5 seconds and a trigger clock past
// 30, so nothing counts as stalled during the first 30 seconds of the clock.
constexpr float ACT_STALL_AGE = 5.0f;
constexpr float ACT_STALL_CLOCK = 30.0f;
constexpr float ACT_ALERT_SECONDS = 4.0f;

constexpr uint32_t kSeqEffectA[5] = {90539, 90542, 75730, 75733, 86927};
constexpr uint32_t kSeqEffectB[13] = {0,     91837, 97297, 90060, 89767, 89778, 89789,
                                      89792, 89795, 89798, 89801, 89804, 89807};

// State shared by the views of all characters, not kept per character. The sequence list links
// actions through sequenceLink, while the queues use queueLink and the triggers triggerLink, so
// one action can be in all three kinds of list at once.
struct ActLayerState {
    TList<ActionChar> sequence{&ActionChar::sequenceLink};
    // -1 when cleared; agent 0 is the agentless character.
    int32_t lastCode = -1;
    AgentId lastAgent = 0;
    // One-shot mark: the next action of code 3 or 21, of whichever character, copies it into
    // param[3] and clears it.
    uint32_t nextAttack = 0;
    // Infinity means that no activation time is pending. Code 24 sets it when the action is
    // processed, not when it is queued, so it takes effect in queue order.
    float pendingActivation = std::numeric_limits<float>::infinity();
    // Counts removals, set-asides, fired and cancelled triggers: a loop round that changes
    // nothing would spin for ever.
    uint64_t progress = 0;
};
ActLayerState s_actLayer;

float ActNow() {
    return float(AvTriggerGetClock());
}

// The cast turns a negative code into a huge unsigned number, so one comparison rejects both ends
// of the range and the table is not read out of bounds.
uint32_t ActClass(int32_t code) {
    return uint32_t(code) < ACT_CODES ? kActClass[code] : 0;
}

// Code 16 is refused here because it belongs to deferred calls, which AvCharDefer builds itself
// and links into the global sequence alone. The refused codes have no case in ProcessActions and
// would reach its assertion.
bool ActCodeValid(int32_t code) {
    return uint32_t(code) < ACT_CODES && code != 4 && code != 10 && code != 14 && code != 16 && code != 26;
}

// No animation ranks as -1, so every "rank below a limit" test passes and a character playing
// nothing accepts the new animation.
int32_t ActRank(int32_t animation) {
    return animation == CHAR_ANIMATION_NONE ? -1 : int32_t(AvCharAnimRow(animation).rank);
}

// Runs the deferred calls that have reached the front of the global sequence and stops at the
// first ordinary action. Whatever takes an action out of the sequence must call this afterwards,
// or the calls behind it would stay waiting.
void ActRunDeferred() {
    while (ActionChar* head = s_actLayer.sequence.Head()) {
        if (head->code != 16)
            break;
        // The function is copied and the node unlinked and freed before the call, because the call
        // may itself defer work or remove actions and so re-enter this loop. The head is read
        // afresh on each round for the same reason.
        void (*proc)() = head->proc;
        s_actLayer.sequence.Unlink(head);
        ActionCharFree(head);
        if (proc)
            proc();
    }
}

void ActPendingGhost(CChar* view, uint32_t fileId, uint32_t mode, AgentId target) {
    if (AvCharGetHooks().PendingGhostAdd && fileId)
        AvCharGetHooks().PendingGhostAdd(view, fileId, mode, (view->m_charFlags & CHAR_FLAG_FOLLOWED) ? 8 : 0,
                                         0, target, 0, nullptr);
}

}  // namespace

// ---- Creation ----

ActionChar* CChar::QueueAction(int32_t code, const uint32_t* params, uint32_t count) {
    if (!ActCodeValid(code)) {
        LogMsg(LOG_ERROR, "(AgentId=%u) action code %d is unknown: dropped", m_agent, int(code));
        return nullptr;
    }
    ActionChar* action = ActionCharAlloc();
    action->code = code;
    action->agent = m_agent;
    action->time = ActNow();
    // An action has six parameter slots; values past the sixth are dropped.
    for (uint32_t i = 0; i < count && i < 6; ++i)
        action->param[i] = params[i];
    // For the two attack codes param[1] is forced to 0 whatever the caller passed, and param[3]
    // takes the one-shot mark from AvCharSetNextAttack. Clearing the mark at once keeps it from
    // reaching a second attack.
    if (code == 3 || code == 21) {
        action->param[1] = 0;
        action->param[3] = s_actLayer.nextAttack;
        s_actLayer.nextAttack = 0;
    }
    // Codes that wait on a hit or attack-end trigger, and barriers, are remembered as the last
    // action. Those that start something new clear the record. Codes 2, 19, 20, 23 and 24 fall to
    // the default and leave it as it was.
    switch (code) {
        case 0:
        case 1:
        case 11:
        case 12:
        case 17:
        case 18:
        case 22:
            s_actLayer.lastCode = code;
            s_actLayer.lastAgent = m_agent;
            break;
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 13:
        case 15:
        case 21:
        case 25:
        case 27:
            s_actLayer.lastCode = -1;
            s_actLayer.lastAgent = 0;
            break;
        default:
            break;
    }
    m_actionQueue.LinkTail(action);
    s_actLayer.sequence.LinkTail(action);
    return action;
}

void CChar::QueueAttack(AgentId target, uint32_t variant) {
    const uint32_t p[3] = {target, 0, variant};
    QueueAction(3, p, 3);
}

void CChar::QueueSkillInstant(AgentId target, uint32_t skill) {
    const uint32_t p[3] = {target, 0, skill};
    QueueAction(21, p, 3);
}

void CChar::QueueSkillActivation(AgentId target, uint32_t skill) {
    const uint32_t p[2] = {target, skill};
    QueueAction(25, p, 2);
}

void CChar::QueueProjectile(uint32_t key, float flightTime, uint32_t effect, float x, float y,
                            uint32_t plane) {
    // Parameters are 32-bit integers, so the floats travel as raw bit patterns and come back
    // exactly through AvCharBitsFloat; a plain conversion would lose the fraction.
    const uint32_t p[6] = {key,  AvCharFloatBits(flightTime), effect, AvCharFloatBits(x), AvCharFloatBits(y),
                           plane};
    QueueAction(11, p, 6);
}

void CChar::QueueEmote(uint32_t seqId, uint32_t flags, uint32_t variant) {
    const uint32_t p[3] = {seqId, flags, variant};
    QueueAction(5, p, 3);
}

void CChar::QueueActivationTime(float seconds) {
    const uint32_t p[1] = {AvCharFloatBits(seconds)};
    QueueAction(24, p, 1);
}

// The function is the key by which AvCharRelease finds the barrier again; completing a barrier
// does not call it. It can be set after queueing because QueueAction does not process the queue.
void CChar::QueueBarrier(void (*proc)(), uint32_t value) {
    const uint32_t p[2] = {0, value};
    if (ActionChar* action = QueueAction(12, p, 2))
        action->proc = proc;
}

uint32_t CChar::QueuedActionCount() const {
    uint32_t n = 0;
    for (ActionChar* a = m_actionQueue.Head(); a; a = m_actionQueue.Next(a))
        ++n;
    for (ActionChar* a = m_actionSidelineQueue.Head(); a; a = m_actionSidelineQueue.Next(a))
        ++n;
    return n;
}

// ---- Removal ----

void CChar::RemoveAction(ActionChar* action) {
    // An action may be in the main queue or the sideline, on a trigger or not, and already out of
    // the global sequence, so all three links are undone before the memory is freed.
    action->queueLink.Unlink();
    action->triggerLink.Unlink();
    action->sequenceLink.Unlink();
    // The held effects stay in their views' queues, free.
    ActionCharFree(action);
    // The count must rise before the deferred calls run, and those calls may remove further
    // actions. Callers therefore read the list head again after this method and do not keep a
    // pointer to a neighbour.
    ++s_actLayer.progress;
    ActRunDeferred();
}

// Moves an action out of the main queue so that the next one can become the head while this one
// waits. With leaveSequence it also leaves the global order and no longer holds back deferred
// calls; without it, those calls wait until the action is completed or removed.
void CChar::MoveToSideline(ActionChar* action, bool leaveSequence) {
    if (!action->queueLink.IsLinked())
        AssertFailed("action->queueLink.IsLinked()", __FILE__, __LINE__);
    action->queueLink.Unlink();
    m_actionSidelineQueue.LinkTail(action);
    ++s_actLayer.progress;
    if (leaveSequence) {
        if (!action->sequenceLink.IsLinked())
            AssertFailed("action->sequenceLink.IsLinked()", __FILE__, __LINE__);
        action->sequenceLink.Unlink();
        ActRunDeferred();
    }
}

// Puts the action on the first unfired trigger of either type, in list order. If there is none, a
// new one of typeA with zero delay is made, so the order of the two types matters only for
// creation: code 0 creates type 8 and code 11 creates type 6, but each joins whichever already
// exists.
void CChar::AttachToTrigger(ActionChar* action, int32_t typeA, int32_t typeB) {
    CTrigger* trigger = nullptr;
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t)) {
        // A trigger being delivered completes only the actions it had: newcomers wait on another.
        if (!t->m_fired && (t->m_type == typeA || t->m_type == typeB)) {
            trigger = t;
            break;
        }
    }
    if (!trigger)
        trigger = AddTrigger(0, typeA, 0, 0);
    EnterAlert();
    MoveToSideline(action, false);
    trigger->m_actions.LinkTail(action);
    // This flag holds RunScheduler back from the main queue. The hit and attack-end triggers clear
    // it when they fire; failing that, the congestion limit does.
    m_animFlags |= CHAR_ANIM_WAITING;
}

// ---- Processing ----

void CChar::ActStop(ActionChar* action) {
    RemoveLinkObjects(0, 0);
    s_actLayer.pendingActivation = std::numeric_limits<float>::infinity();
    if (m_animFlags & 0x100)
        CancelTrigger(ACT_TRIG_ATTACK);
    for (int32_t type : {ACT_TRIG_HAND, ACT_TRIG_SWING, ACT_TRIG_REACTION, ACT_TRIG_HIT, ACT_TRIG_ATTACK_END})
        CancelTrigger(type);
    // Only these five animations are cut short; anything else that is playing carries on.
    if (m_animation == 41 || m_animation == 42 || m_animation == 44 || m_animation == 43 || m_animation == 35)
        PlayAnimationLookup(ChooseStanding());
    RemoveAction(action);
    m_skillId = 0;
    m_streakClass = 0;
}

void CChar::ActSequenceEffect(ActionChar* action, bool second) {
    if (m_model) {
        const uint32_t index = AvSeqChooseIndex(m_model, action->param[0], 0);
        if (index != 0xFFFFFFFFu)
            PlayAnimation(12, action->param[0], int32_t(index), std::numeric_limits<float>::infinity());
    }
    uint32_t file = 0;
    if (!second) {
        // Steps of three choose the entry: a value up to 5 gives 0, 6 to 8 gives 1, 9 to 11 gives
        // 2, 12 to 14 gives 3, and 15 or more gives 4. For example 10 gives (10 - 3) / 3 = 2 and
        // file 75730.
        int32_t n = (int32_t(action->param[1]) - 3) / 3;
        n = n < 1 ? 0 : n > 3 ? 4 : n;
        file = kSeqEffectA[n];
    } else if (action->param[1]) {
        const uint32_t n = action->param[1] > 12 ? 12 : action->param[1];
        file = kSeqEffectB[n];
    }
    ActPendingGhost(this, file, 1, 0);
    RemoveAction(action);
}

// Plays queued actions until the queue is empty or one of them sets the waiting flag. Each case
// must remove its action or move it aside; a head left in place would be processed again for ever,
// which the progress check at the end of the round turns into an assertion.
void CChar::ProcessActions() {
    while (ActionChar* head = m_actionQueue.Head()) {
        const uint64_t before = s_actLayer.progress;
        const uint32_t cls = ActClass(head->code);
        switch (head->code) {
            case 0:
            case 11:
            case 17:
            case 22:
                AttachToTrigger(head, (cls & 0x4) ? ACT_TRIG_REACTION : ACT_TRIG_HIT,
                                (cls & 0x4) ? ACT_TRIG_HIT : ACT_TRIG_REACTION);
                break;
            case 1:
            case 18:
                AttachToTrigger(head, ACT_TRIG_ATTACK_END, ACT_TRIG_ATTACK_END);
                break;
            case 2:
                ActStop(head);
                break;
            case 3:
                ActAttack(head);
                break;
            case 5:
                ActEmote(head);
                break;
            case 6:
                ActProfessionEmote(head);
                break;
            case 7:
                ActSequenceEffect(head, false);
                break;
            case 8:
                ActSequenceEffect(head, true);
                break;
            case 9:
                Equip(head->param[0], head->param[1]);
                RemoveAction(head);
                break;
            case 12: {
                // A barrier leaves the global sequence as soon as it is reached, so it does not
                // delay deferred calls while it waits. Its trigger is matched by function as well
                // as type: barriers with the same function share one trigger, others get their
                // own.
                MoveToSideline(head, true);
                const uintptr_t key = reinterpret_cast<uintptr_t>(head->proc);
                CTrigger* trigger = nullptr;
                for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
                    if (!t->m_fired && t->m_type == ACT_TRIG_RELEASE && t->m_data == key) {
                        trigger = t;
                        break;
                    }
                if (!trigger) {
                    trigger = AddTrigger(0, ACT_TRIG_RELEASE, 0, 1);
                    trigger->m_data = key;
                }
                trigger->m_actions.LinkTail(head);
                break;
            }
            case 13: {
                if (ActRank(m_animation) < 0x50)
                    PlayAnimationLookup(33);
                // The delay runs to event 1 of the playing sequence, corrected for playback speed:
                // an event at 0.6 with a scale of 1.5 gives 0.4. Without a model, a sequence or a
                // finite event time the delay is 0 and the pick-up trigger is due at once.
                float at = 0;
                if (m_model && m_seqIndex != -1) {
                    at = AvSeqGetEventTime(m_model, uint32_t(m_seqIndex), 1);
                    if (!std::isfinite(at))
                        at = 0;
                }
                AddTrigger(at / m_animScale, ACT_TRIG_PICKUP, 0, 0);
                RemoveAction(head);
                break;
            }
            case 15:
                if (m_composite)
                    CompositeSetMonsterGeometry(m_composite, m_agent);
                RemoveAction(head);
                break;
            case 19:
                ActSkillStop(false);
                RemoveAction(head);
                break;
            case 20:
                if (ActRank(m_animation) < 0x111)
                    PlayAnimationLookup(40);
                RemoveAction(head);
                break;
            case 21:
                ActInstantSkill(head);
                break;
            case 23:
                ActSkillStop(true);
                RemoveAction(head);
                break;
            case 24:
                s_actLayer.pendingActivation = AvCharBitsFloat(head->param[0]);
                RemoveAction(head);
                break;
            case 25:
                ActSkillActivation(head);
                break;
            case 27:
                Unequip(head->param[0]);
                RemoveAction(head);
                break;
            default:
                AssertFailed("No valid case for switch variable 'action->code'", __FILE__, __LINE__);
        }
        // With 0, 1 and 3 queued, 0 goes onto a hit or reaction trigger and sets the flag, 1 joins
        // the attack-end trigger in the loop below, and 3 stops the loop and stays queued until
        // the flag is cleared and the queue is processed again.
        if (m_animFlags & CHAR_ANIM_WAITING) {
            // The heads that only wait on a trigger join theirs at once.
            while (ActionChar* next = m_actionQueue.Head()) {
                const uint32_t c = ActClass(next->code);
                if (c & 0x1)
                    AttachToTrigger(next, (c & 0x4) ? ACT_TRIG_REACTION : ACT_TRIG_HIT,
                                    (c & 0x4) ? ACT_TRIG_HIT : ACT_TRIG_REACTION);
                else if (c & 0x2)
                    AttachToTrigger(next, ACT_TRIG_ATTACK_END, ACT_TRIG_ATTACK_END);
                else
                    break;
            }
            return;
        }
        if (s_actLayer.progress == before)
            AssertFailed("an action round removed nothing", __FILE__, __LINE__);
    }
}

// Fires (or, in a flush, cancels those whose type a flush cancels) the pending triggers made
// before the round began; true when there was one.
static bool ActTriggerRound(CChar* view, bool flush) {
    CTrigger* tail = view->m_triggerList.Tail();
    if (!tail)
        return false;
    // Serials grow with each new trigger, so the tail's serial bounds the round. Triggers armed
    // while others fire have higher serials and are left alone; otherwise the idle trigger, which
    // arms its successor, would keep the round going without end.
    const uint32_t limit = tail->m_serial;
    bool any = false;
    for (;;) {
        CTrigger* pick = nullptr;
        // The search restarts from the head every time, because firing or cancelling one trigger
        // may remove or add others and make a saved neighbour stale.
        for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (!t->m_fired && t->m_serial <= limit) {
                pick = t;
                break;
            }
        if (!pick)
            break;
        any = true;
        ++s_actLayer.progress;
        if (!flush || AvCharTriggerFiresOnFlush(pick->m_type)) {
            AvTriggerFire(pick);
        } else {
            // The type is copied first because the trigger must not be read once cancelled. The
            // animation flags tied to that type are cleared only when no other unfired trigger of
            // the same type still needs them.
            const int32_t type = pick->m_type;
            AvTriggerCancel(pick);
            bool other = false;
            for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
                if (t->m_type == type && !t->m_fired)
                    other = true;
            if (!other)
                view->m_animFlags &= ~AvCharTriggerBits(type);
        }
    }
    return any;
}

static bool ActHasPendingTrigger(CChar* view) {
    for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (!t->m_fired)
            return true;
    return false;
}

// Plays everything pending out at once, ending with empty queues and no triggers. Rounds of
// triggers and actions alternate, since a fired trigger can free the queue and a processed action
// can arm new triggers. With effects false the view's effect queue is not drained first, though
// completing an action still applies the effects held on it.
static void ActFlush(CChar* view, bool effects) {
    if (effects)
        while (EffectChar* effect = view->m_effectQueue.Head())
            view->ProcessEffect(effect);
    if (!(view->m_animFlags & CHAR_ANIM_WAITING))
        view->ProcessActions();
    // Each round must change something; a real backlog of any length plays out.
    while (ActHasPendingTrigger(view) || view->m_actionQueue.Head()) {
        const uint64_t before = s_actLayer.progress;
        ActTriggerRound(view, true);
        view->ProcessActions();
        if (s_actLayer.progress == before)
            AssertFailed("a flush round changed nothing", __FILE__, __LINE__);
    }
    ActTriggerRound(view, true);
    // Actions still set aside at this point are removed, not completed, so their held effects are
    // not applied here. They go before the remaining triggers are cancelled, which leaves those
    // triggers without actions.
    while (ActionChar* action = view->m_actionSidelineQueue.Head())
        view->RemoveAction(action);
    while (CTrigger* t = view->m_triggerList.Head())
        AvTriggerCancel(t);
    view->m_animFlags &= ~(CHAR_ANIM_WAITING | 0x40u | 0x80u | 0x100u | 0x200u);
    if (view->m_actionQueue.Head())
        AssertFailed("!m_actionQueue.Head()", __FILE__, __LINE__);
    if (view->m_actionSidelineQueue.Head())
        AssertFailed("!m_actionSidelineQueue.Head()", __FILE__, __LINE__);
    if (view->m_triggerList.Head())
        AssertFailed("!m_triggerList.Head()", __FILE__, __LINE__);
}

void CChar::FlushActions() {
    ActFlush(this, true);
}

// Empties the view without playing anything: effects, queued actions, sidelined actions and
// triggers are dropped in that order. Deferred calls that come to the front of the global sequence
// through these removals do still run.
void CChar::DiscardActions() {
    while (EffectChar* effect = m_effectQueue.Head())
        RemoveEffect(effect);
    while (ActionChar* action = m_actionQueue.Head())
        RemoveAction(action);
    while (ActionChar* action = m_actionSidelineQueue.Head())
        RemoveAction(action);
    while (CTrigger* t = m_triggerList.Head())
        AvTriggerCancel(t);
}

// Chooses the pace by the age of the oldest queued action. A head 3 seconds old is left alone
// while the waiting flag is set, but goes to the catch-up loop when it is not; one 1 second old is
// processed normally.
void CChar::RunScheduler() {
    if (m_charFlags & CHAR_FLAG_DYING) {
        // The dying flag is cleared first so that this branch runs once per death, and the dead
        // flag is set before the flush so that whatever the flush plays already sees it. Animation
        // 62 is started after the flush; earlier, a flushed action could replace it.
        m_animFlags &= ~CHAR_ANIM_WAITING;
        m_charFlags &= ~CHAR_FLAG_DYING;
        LeaveAlert(false);
        m_charFlags |= CHAR_FLAG_DEAD;
        AvManagerRefreshNameMarks(this);
        ActFlush(this, false);
        SetAlignToGround(true);
        PlayAnimationLookup(62);
        AV_HOOK_CALL(AvSelectRefresh, m_agent);
        return;
    }
    ActionChar* head = m_actionQueue.Head();
    if (!head)
        return;
    const float now = ActNow();
    if (m_animFlags & CHAR_ANIM_WAITING) {
        if (!(now - head->time > ACT_CONGESTION_AGE))
            return;
        LogMsg(LOG_ERROR, "ActionChar queue congestion");
        m_animFlags &= ~CHAR_ANIM_WAITING;
    }
    if (now - head->time < ACT_CATCH_UP_AGE) {
        ProcessActions();
        return;
    }
    // Catch-up: the triggers fire early and the actions play back to back.
    while ((head = m_actionQueue.Head()) && now - head->time >= ACT_CAUGHT_UP_AGE) {
        // Firing a trigger may complete the action the queue waits for, so triggers go before
        // actions in each round. The time is taken once before the loop, so the age limit does not
        // move while the backlog plays. A round without progress simply ends the attempt until the
        // next call.
        const uint64_t before = s_actLayer.progress;
        ActTriggerRound(this, false);
        ProcessActions();
        if (s_actLayer.progress == before)
            break;
    }
}

// Applies the effects held on an action and then removes it. Removal comes last, so a deferred
// call behind this action in the global sequence runs after those effects have been applied.
void CChar::CompleteAction(ActionChar* action) {
    while (EffectChar* held = action->effects.Head()) {
        // A held effect may belong to another character than the one acting, so the view is looked
        // up for each effect; agent 0 means the agentless view. If the character no longer exists,
        // its effect is discarded.
        CChar* view =
            held->agent ? static_cast<CChar*>(AvManagerFindChar(held->agent)) : AvCharGetAgentless();
        if (!view) {
            RemoveEffect(held);
            continue;
        }
        EffectChar* damage = nullptr;
        bool fatal = false;
        for (EffectChar* e = view->m_effectQueue.Head(); e && e != held; e = view->m_effectQueue.Next(e)) {
            if (e->code == 2)
                damage = e;
            else if (e->code == 19 || (e->code == 18 && (e->param[0] & CHAR_STATUS_DEAD)))
                fatal = true;
        }
        if (damage && fatal)
            damage->param[4] |= 0x10000;
        // Everything queued ahead of the held effect is processed first, so one character's
        // effects keep their order. The comparison is made before the call because the effect must
        // not be touched after it has been processed.
        while (EffectChar* e = view->m_effectQueue.Head()) {
            const bool last = e == held;
            view->ProcessEffect(e);
            if (last)
                break;
        }
        view->ProcessEffects();
    }
    RemoveAction(action);
}

// ---- Trigger follow-ups ----

void CChar::OnQueueTrigger(CTrigger* trigger) {
    switch (trigger->m_type) {
        case ACT_TRIG_ALERT:
            // The alert trigger is the one being delivered here, so LeaveAlert is told not to
            // cancel it.
            LeaveAlert(true);
            break;
        case ACT_TRIG_HAND: {
            char16_t path[3];
            MakeArchiveFilePath(8502, path);
            AddLinkObject(0, 0, path, 1.0f, 1);
            break;
        }
        case ACT_TRIG_END:
            PlayFollowUp(int32_t(trigger->m_data));
            break;
        case ACT_TRIG_ATTACK:
        case ACT_TRIG_SKILL: {
            // The object field carries a packed number, not a pointer. For an attack, 0x2A830007
            // means animation 42 in the top byte, bit 23 set for the alternate data, streak 3 in
            // the seven bits below and sequence index 7. For a skill the same animation, data and
            // index would be 0x012A0007: animation in bits 16 to 23, alternate data in bit 24.
            const uint32_t b = uint32_t(reinterpret_cast<uintptr_t>(trigger->m_object));
            const bool attack = trigger->m_type == ACT_TRIG_ATTACK;
            const int32_t animation = attack ? int32_t(b >> 24) : int32_t((b >> 16) & 0xFF);
            const bool alt = attack ? (b & 0x800000) != 0 : (b & 0x1000000) != 0;
            uint32_t seqId = uint32_t(trigger->m_data);
            // The index travels in 16 bits: a sequence the model lacks (-1) arrives as 0xFFFF.
            const uint32_t packed = b & 0xFFFF;
            int32_t seqIndex = seqId && packed != 0xFFFF ? int32_t(packed) : -1;
            if (animation >= CHAR_ANIMATIONS)
                break;
            // The sequence was chosen when the trigger was armed. If the character has since
            // changed between normal and alternate animation data, that choice no longer fits and
            // is looked up again in the current data; a failed lookup leaves the index at -1.
            if ((m_animDataAlt != nullptr) != alt && CurrentAnimData())
                if (!AvCharAnimLookup(static_cast<CAnimData*>(CurrentAnimData()), m_stance, animation, &seqId,
                                      &seqIndex))
                    seqIndex = -1;
            PlayAnimation(animation, seqId, seqIndex, std::numeric_limits<float>::infinity());
            // The delayed swing trails its weapon until the hit lands.
            const uint32_t streak = attack ? (b >> 16) & 0x7F : 0;
            if (streak && Opacity())
                if (CTrigger* hit = FindPendingTrigger(ACT_TRIG_HIT))
                    if (hit->DueTime() > ActNow())
                        StartStreak(streak, hit->DueTime() - ActNow());
            break;
        }
        case ACT_TRIG_HIT: {
            // Cleared before the actions complete, so the queue can move on at the next scheduler
            // run. The flag is shared with the attack-end wait, and either trigger clears it.
            m_animFlags &= ~CHAR_ANIM_WAITING;
            bool any = false;
            while (ActionChar* action = trigger->m_actions.Head()) {
                any = true;
                if (action->code == 0) {
                    RemoveLinkObjects(0, 0);
                } else if (action->code == 11) {
                    LaunchProjectile(action);
                } else if (action->code == 17 || action->code == 22) {
                    const uint32_t msg[1] = {m_agent};
                    FrameBroadcastMsg(UI_MSG_AGENT_SKILL_HIT, msg, nullptr);
                } else if (action->code == 1 || action->code == 18) {
                    // Codes 1 and 18 are attached to the attack-end trigger alone, so finding one
                    // on a hit trigger means the attachment went wrong.
                    AssertFailed("action->code != 1 && action->code != 18", __FILE__, __LINE__);
                }
                CompleteAction(action);
            }
            // While an attack-end trigger is still pending, the skill and streak are kept and the
            // attack-end branch clears them; a hit with no end to follow must clear them itself.
            if (any && !FindPendingTrigger(ACT_TRIG_ATTACK_END)) {
                m_skillId = 0;
                m_streakClass = 0;
            }
            break;
        }
        case ACT_TRIG_ATTACK_END: {
            // The data is the agent that OnHitReactionMoment recorded when it played a reaction;
            // zero means none was recorded and nothing is replayed.
            if (trigger->m_data)
                PlayHitReaction(AgentId(trigger->m_data), 0x10000, 0);
            m_animFlags &= ~CHAR_ANIM_WAITING;
            bool any = false;
            while (ActionChar* action = trigger->m_actions.Head()) {
                any = true;
                CompleteAction(action);
            }
            if (any) {
                m_skillId = 0;
                m_streakClass = 0;
            }
            break;
        }
        case ACT_TRIG_REACTION:
            OnHitReactionMoment(trigger);
            break;
        case ACT_TRIG_IDLE:
            // Leaving here during a cinematic also skips the re-arming below, so idle variations
            // stay off until ArmIdleVariation is called again.
            if (AvIsCinematic())
                break;
            // Animations 0, 1 and 2 get the variations 4, 5 and 6, and PlayFollowUp subtracts 4
            // when a variation ends to return to the base. Animation 2 may instead play a random
            // emote as animation 12, after which ChooseIdle decides.
            if (m_animation == 1) {
                PlayAnimationLookup(5);
            } else if (m_animation == 0) {
                PlayAnimationLookup(4);
            } else if (m_animation == 2) {
                auto* data = static_cast<CAnimData*>(CurrentAnimData());
                if ((RecordFlags() & 0x200) && data && AvCharAnimEmoteCount(data) && m_model) {
                    const uint32_t seq = AvCharAnimRandomEmote(data);
                    const uint32_t index = AvSeqChooseIndex(m_model, seq, 0);
                    if (index == 0xFFFFFFFFu)
                        AssertFailed("seqIndex != SEQ_INDEX_UNDEFINED", __FILE__, __LINE__);
                    PlayAnimation(12, seq, int32_t(index), std::numeric_limits<float>::infinity());
                } else {
                    PlayAnimationLookup(6);
                }
            }
            ArmIdleVariation();
            break;
        case ACT_TRIG_FLASH_END:
            m_charFlags &= ~CHAR_FLAG_HIT_FLASH;
            if (m_model)
                ModelEffectRemove(m_model, 8);
            break;
        case ACT_TRIG_RELEASE:
            while (ActionChar* action = trigger->m_actions.Head())
                CompleteAction(action);
            break;
        case ACT_TRIG_PICKUP:
            AV_HOOK_CALL(AvPickUpRelease, m_agent);
            break;
        case ACT_TRIG_SWING:
            if ((m_flags & AV_FLAG_MODEL_READY) && m_model) {
                // Both ways of getting the weapon model yield a handle that must be closed. When
                // the weapon is the character's own model the handle is duplicated first, so the
                // close below does not release the one held in m_model.
                HModel weapon = nullptr;
                if (m_weaponKind == '.')
                    weapon = reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(m_model)));
                else if (m_composite)
                    weapon = CompositeGetLinkModel(m_composite, 0, 0);
                if (weapon) {
                    AvSoundPlayModelSound(weapon, 5, m_position, (m_charFlags & CHAR_FLAG_FOLLOWED) != 0);
                    ModelClose(weapon);
                }
            }
            break;
        case ACT_TRIG_KNOCK:
            // Animation 58 starts only while the character is still flagged as knocked down and
            // nothing of rank 0x202 or higher is playing. The trigger's data is the bit pattern of
            // a float, passed on as the last argument of PlayAnimation.
            if ((m_animFlags & CHAR_ANIM_KNOCKED_DOWN) && ActRank(m_animation) < 0x202) {
                if (AvCharGetHooks().HasAnimation && AvCharGetHooks().HasAnimation(this, 58))
                    PlayAnimation(58, 0, -1, AvCharBitsFloat(uint32_t(trigger->m_data)));
                else
                    PlayAnimationLookup(ChooseIdle());
            }
            break;
        default:
            break;
    }
}

// Skips triggers already fired, because one in the middle of delivery is still in the list and
// must not take on new work.
CTrigger* CChar::FindPendingTrigger(int32_t type) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == type && !t->m_fired)
            return t;
    return nullptr;
}

// Plays the visible reaction ahead of the hit and then passes the waiting actions on to the hit
// trigger, where they are completed. The damage effects stay held meanwhile, so the reaction can
// show before they are applied.
void CChar::OnHitReactionMoment(CTrigger* trigger) {
    if ((m_flags & AV_FLAG_MODEL_READY) && !trigger->m_actions.Empty()) {
        EffectChar* damage = nullptr;
        bool fatal = false;
        for (ActionChar* a = trigger->m_actions.Head(); a; a = trigger->m_actions.Next(a))
            for (EffectChar* e = a->effects.Head(); e; e = a->effects.Next(e)) {
                if (e->code == 2)
                    damage = e;
                else if (e->code == 19 || (e->code == 18 && (e->param[0] & CHAR_STATUS_DEAD)))
                    fatal = true;
            }
        // The 0x10000 bit marks damage that comes with a death and is set before the reaction so
        // that it is part of the flags passed. The 0x20000 bit goes on afterwards and records that
        // the reaction has been played. With several damage effects the last one found is used.
        if (damage) {
            if (fatal)
                damage->param[4] |= 0x10000;
            PlayHitReaction(damage->agent, damage->param[4], damage->param[3]);
            if (CTrigger* end = FindPendingTrigger(ACT_TRIG_ATTACK_END))
                end->m_data = damage->agent;
            damage->param[4] |= 0x20000;
        }
    }
    // With nothing waiting, no hit trigger is created; otherwise an empty one would fire and clear
    // the waiting flag for no action.
    if (trigger->m_actions.Empty())
        return;
    CTrigger* hit = FindPendingTrigger(ACT_TRIG_HIT);
    if (!hit)
        hit = AddTrigger(0, ACT_TRIG_HIT, 0, 0);
    while (ActionChar* action = trigger->m_actions.Head()) {
        action->triggerLink.Unlink();
        hit->m_actions.LinkTail(action);
    }
}

// ---- Alert stance and idle variation ----

void CChar::EnterAlert() {
    if (m_charFlags & CHAR_FLAG_ALERT) {
        CancelTrigger(ACT_TRIG_ALERT);
    } else {
        if (m_charFlags & CHAR_FLAG_PARTY)
            AvManagerAlertAdd();
        if (m_animation == 2 || m_animation == 6)
            PlayAnimationLookup(3);
        m_charFlags |= CHAR_FLAG_ALERT;
    }
    AddTrigger(ACT_ALERT_SECONDS, ACT_TRIG_ALERT, 0, 0);
}

// Does nothing when the character is not alert, which keeps the party count from being released
// twice. Pass keepTrigger when the call comes from the alert trigger itself. Alert animations 3
// and 7 return to 2; others play on.
void CChar::LeaveAlert(bool keepTrigger) {
    if (!(m_charFlags & CHAR_FLAG_ALERT))
        return;
    m_charFlags &= ~CHAR_FLAG_ALERT;
    if (!keepTrigger)
        CancelTrigger(ACT_TRIG_ALERT);
    if (m_charFlags & CHAR_FLAG_PARTY)
        AvManagerAlertRelease();
    if (m_animation == 3 || m_animation == 7)
        PlayAnimationLookup(2);
}

void CChar::ArmIdleVariation() {
    // The old trigger goes first, so repeated calls leave at most one idle variation pending.
    CancelTrigger(ACT_TRIG_IDLE);
    if (AvIsCinematic())
        return;
    // The factor is the largest float below 1, so r stays under 1 even if the generator returns
    // exactly 1. The ranges are 5 to 20 seconds for players, 60 to 400 with record flag 0x200 and
    // 5 to 15 otherwise; r = 0.5 gives 12.5, 230 and 10.
    const float r = RandomFloat() * 0.99999994f;
    float delay;
    if (IsPlayer())
        delay = 5.0f + 15.0f * r;
    else if (RecordFlags() & 0x200)
        delay = 60.0f + 340.0f * r;
    else
        delay = 5.0f + 10.0f * r;
    AddTrigger(delay, ACT_TRIG_IDLE, 0, 0);
}

// Chooses what plays after the given animation has ended. The end trigger may arrive when
// something else is already playing, so the ended animation is passed in and can differ from
// m_animation.
void CChar::PlayFollowUp(int32_t ended) {
    const bool moving = ChooseMovement() != CHAR_ANIMATION_NONE;
    auto standing = [&]() { PlayAnimationLookup(IsDead() ? 61 : moving ? ChooseMovement() : ChooseIdle()); };
    switch (ended) {
        case 0:
        case 1:
        case 2:
        case 57:
            PlayAnimationLookup(ended);
            break;
        case 3:
            if (m_charFlags & CHAR_FLAG_ALERT)
                PlayAnimationLookup((RandomUnsigned() & 7) < 5 ? 7 : 3);
            else
                PlayAnimationLookup(ChooseIdle());
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            PlayAnimationLookup(ended - 4);
            break;
        case 8:
        case 9:
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 33:
        case 34:
            standing();
            break;
        case 12:
        case 58:
        case 59:
            PlayAnimationLookup(ChooseIdle());
            break;
        case 13:
        case 60:
            // These two repeat themselves with the very same sequence, so no new variant is picked
            // between rounds.
            PlayAnimation(ended, m_seqId, m_seqIndex, std::numeric_limits<float>::infinity());
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
            SetSequence(m_seqId, m_seqIndex, std::numeric_limits<float>::infinity());
            break;
        case 35:
        case 36:
        case 37:
        case 38:
        case 39:
        case 40:
            // The current animation plays on when another replaced the ended one.
            PlayAnimationLookup(m_animation != ended && m_animation != CHAR_ANIMATION_NONE ? m_animation
                                                                                           : ended);
            break;
        case 55:
            if (IsDead())
                PlayAnimationLookup(61);
            else
                PlayAnimationLookup(moving ? ChooseMovement() : ChooseIdle());
            break;
        case 56:
            if (ActRank(m_animation) <= 0x200 && AvCharGetHooks().HasAnimation &&
                AvCharGetHooks().HasAnimation(this, 57))
                PlayAnimationLookup(57);
            break;
        case 62: {
            // The death animation has finished: actions queued since the flush are dropped
            // unplayed. The shadow is then faded through the hook if both exist, or else marked as
            // gone at once.
            while (ActionChar* action = m_actionQueue.Head())
                RemoveAction(action);
            if (m_charFlags & CHAR_FLAG_FOLLOWED) {
                const uint32_t msg[1] = {m_agent};
                FrameBroadcastMsg(UI_MSG_FOLLOWED_DIED, msg, nullptr);
            }
            if (m_shadow && AvCharGetHooks().ShadowFadeOut) {
                AvCharGetHooks().ShadowFadeOut(this, AV_CHAR_SHADOW_DEATH_FADE);
                m_shadowFadeLeft = AV_CHAR_SHADOW_DEATH_FADE;
            } else {
                m_shadowGone = true;
            }
            break;
        }
        default:
            // After one of these animations the alert timer starts afresh, so the stance lasts its
            // full time from the end of the movement and not from its start.
            if (ended >= 41 && ended <= 52) {
                EnterAlert();
                standing();
            }
            break;
    }
}

}  // namespace IAgentView

using IAgentView::ActionChar;
using IAgentView::CChar;

// Copying the bytes is the well-defined way to reach a float's bit pattern; reading it through a
// cast pointer would break the aliasing rules. For example 1.0f gives 0x3F800000.
uint32_t AvCharFloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float AvCharBitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Runs the function at once when no action is outstanding, so the caller must expect it to run
// before this returns. Otherwise it waits at the tail of the global sequence in an action of code
// 16, which belongs to no character's queue and is run and freed by ActRunDeferred.
void AvCharDefer(void (*proc)()) {
    if (IAgentView::s_actLayer.sequence.Empty()) {
        proc();
        return;
    }
    ActionChar* action = ActionCharAlloc();
    action->code = 16;
    action->proc = proc;
    action->time = IAgentView::ActNow();
    IAgentView::s_actLayer.sequence.LinkTail(action);
}

// Completes the first barrier of the agentless view that waits with this function. Only the
// sideline is searched, so a barrier still in the main queue is not found and the call ends in the
// log message.
void AvCharRelease(void (*proc)()) {
    CChar* agentless = AvCharGetAgentless();
    if (!agentless)
        return;
    for (ActionChar* a = agentless->m_actionSidelineQueue.Head(); a;
         a = agentless->m_actionSidelineQueue.Next(a)) {
        if (a->code == 12 && a->proc == proc) {
            // The loop must not continue after this, since the action is freed and its link to the
            // next one is gone.
            agentless->CompleteAction(a);
            return;
        }
    }
    LogMsg(LOG_ERROR, "AvCharRelease: no barrier waits with that function");
}

void AvCharQueueBarrier(void (*proc)(), uint32_t value) {
    if (CChar* agentless = AvCharGetAgentless())
        agentless->QueueBarrier(proc, value);
}

// True when the oldest outstanding action of all characters has not left the global sequence in
// time. Barriers leave the sequence when they start to wait, so a long wait on one does not count
// as a stall.
bool AvCharIsSequenceStalled() {
    ActionChar* head = IAgentView::s_actLayer.sequence.Head();
    const float now = IAgentView::ActNow();
    return head && now - head->time > IAgentView::ACT_STALL_AGE && now > IAgentView::ACT_STALL_CLOCK;
}

uint32_t AvCharSequenceCount() {
    uint32_t n = 0;
    for (ActionChar* a = IAgentView::s_actLayer.sequence.Head(); a;
         a = IAgentView::s_actLayer.sequence.Next(a))
        ++n;
    return n;
}

void AvCharSetNextAttack() {
    IAgentView::s_actLayer.nextAttack = 1;
}

void AvCharGetLastAction(int32_t* code, AgentId* agent) {
    *code = IAgentView::s_actLayer.lastCode;
    *agent = IAgentView::s_actLayer.lastAgent;
}

float AvCharPendingActivationTime() {
    return IAgentView::s_actLayer.pendingActivation;
}

void AvCharSetPendingActivationTime(float seconds) {
    IAgentView::s_actLayer.pendingActivation = seconds;
}

void AvCharActionReset() {
    auto& layer = IAgentView::s_actLayer;
    // Deferred calls still waiting run now: nothing else will start them.
    while (ActionChar* head = layer.sequence.Head()) {
        // Ordinary actions are only unlinked here, because they still sit in their character's
        // queue and are freed from there. Deferred entries have no other owner and are freed at
        // once. A function that defers more work while others remain listed is appended and runs
        // in this same loop.
        layer.sequence.Unlink(head);
        if (head->code == 16) {
            void (*proc)() = head->proc;
            ActionCharFree(head);
            if (proc)
                proc();
        }
    }
    // The shared values are reset after the loop, so anything the deferred calls set in them is
    // wiped as well.
    layer.lastAgent = 0;
    layer.lastCode = -1;
    layer.nextAttack = 0;
    layer.pendingActivation = std::numeric_limits<float>::infinity();
    AvCharDancersReset();
}

// Fills in the hooks that this code provides and leaves the other members of the table as they
// are. The wrappers have no captures, so they convert to plain function pointers; the scheduler's
// float argument is ignored because the queue reads the trigger clock itself.
void AvCharActionSetHooks(IAgentView::AvCharHooks* h) {
    h->ArmIdleVariation = [](CChar* view) { view->ArmIdleVariation(); };
    h->ProcessEffects = [](CChar* view) { view->ProcessEffects(); };
    h->RunScheduler = [](CChar* view, float) { view->RunScheduler(); };
    h->EnterPose = [](CChar* view) { view->EnterPose(); };
    h->DancerRemove = [](CChar* view) { AvCharReleaseDancer(view->Agent()); };
}

void AvCharActionSetViewHooks(AvHooks* h) {
    h->AvActionQueueCongested = AvCharIsSequenceStalled;
    h->AvFlushAgentlessActions = [] {
        if (CChar* agentless = AvCharGetAgentless())
            agentless->FlushActions();
    };
}
