// The trigger clock and its due-time heap, and the pools of triggers and of the character view's
// queued actions and effects.
#include "Game/AgentView/AvTrigger.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/Log.h"
#include "Game/AgentView/AvView.h"

#include <cmath>
#include <new>

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// The clock runs in double so that long sessions keep their resolution; due times are floats,
// compared against the clock converted the same way (a double compare would miss a trigger whose
// due time rounded up).
double s_clock = 0;
TPriQ<CTrigger, IAgentView::CTriggerDue> s_queue(&CTrigger::m_due);
CFixedAlloc s_triggerPool;
CFixedAlloc s_actionPool;
CFixedAlloc s_effectPool;
uint32_t s_triggerCount = 0;
uint32_t s_triggerSerial = 0;

CTrigger* NewTrigger(int32_t type, float delay, uintptr_t data, void* object) {
    if (std::isnan(delay)) {
        // A NaN due time never falls due and, at the heap's head, would hold back every trigger
        // behind it.
        LogMsg(LOG_ERROR, "AvTrigger: type %d created with a NaN delay, taken as 0", int(type));
        delay = 0;
    }
    CTrigger* trigger = new (s_triggerPool.Alloc(sizeof(CTrigger), "CTrigger")) CTrigger;
    ++s_triggerCount;
    trigger->m_type = type;
    trigger->m_serial = ++s_triggerSerial;
    trigger->m_data = data;
    trigger->m_object = object;
    trigger->m_due.m_value = float(s_clock) + delay;
    return trigger;
}

void Queue(CTrigger* trigger) {
    s_queue.Insert(trigger);
}

void Release(CTrigger* trigger) {
    trigger->~CTrigger();
    s_triggerPool.Free(trigger);
    --s_triggerCount;
}

// A view's handler runs with the trigger fired and still in its owner's list (it counts the other
// pending triggers of the type); it leaves the list once handled.
void Deliver(CTrigger* trigger) {
    trigger->m_fired = 1;
    if (trigger->m_agent) {
        if (IAgentView::CAgent* view = ManagerFindAgent(trigger->m_agent))
            view->OnAction(trigger);
    } else if (trigger->m_callback) {
        trigger->m_callback(trigger);
    }
    // The handler may have cancelled it (which only unlinks a fired trigger).
    trigger->m_ownerLink.Unlink();
    Release(trigger);
}

}  // namespace

namespace IAgentView {

CTrigger::CTrigger() {
    m_actions.SetLinkOffset(LinkOffsetOf(&ActionChar::triggerLink));
}

CTrigger::~CTrigger() = default;

}  // namespace IAgentView

CTrigger* AvTriggerCreate(int32_t type, float delay, uintptr_t data, void* object, AgentId agent) {
    CTrigger* trigger = NewTrigger(type, delay, data, object);
    trigger->m_agent = agent;
    Queue(trigger);
    return trigger;
}

CTrigger* AvTriggerCreateCallback(int32_t type, float delay, uintptr_t data, void* object,
                                  CTrigger::Callback callback) {
    CTrigger* trigger = NewTrigger(type, delay, data, object);
    trigger->m_callback = callback;
    Queue(trigger);
    return trigger;
}

void AvTriggerCancel(CTrigger* trigger) {
    ASSERT(trigger);
    if (trigger->m_due.IsLinked())
        s_queue.Remove(trigger->m_due.Index());
    trigger->m_ownerLink.Unlink();
    if (!trigger->m_fired)
        Release(trigger);
}

void AvTriggerFire(CTrigger* trigger) {
    ASSERT(trigger);
    if (trigger->m_due.IsLinked())
        s_queue.Remove(trigger->m_due.Index());
    Deliver(trigger);
}

void AvTriggerTick(float elapsed) {
    s_clock += elapsed;
    const float now = float(s_clock);
    while (CTrigger* head = s_queue.Top()) {
        if (!(head->m_due.m_value <= now))
            break;
        s_queue.Pop();
        Deliver(head);
    }
}

void AvTriggerReset() {
    s_clock = 0;
}

void AvTriggerShutdown() {
    while (CTrigger* head = s_queue.Pop()) {
        head->m_ownerLink.Unlink();
        Release(head);
    }
    s_queue.Clear();
    // Triggers still held by a delivery that never returned go with their pool.
    s_triggerPool.Destroy();
    s_triggerCount = 0;
}

double AvTriggerGetClock() {
    return s_clock;
}

uint32_t AvTriggerCount() {
    return s_triggerCount;
}

// ---- Pools ----

ActionChar* ActionCharAlloc() {
    ActionChar* action = new (s_actionPool.Alloc(sizeof(ActionChar), "ActionChar")) ActionChar;
    action->effects.SetLinkOffset(LinkOffsetOf(&EffectChar::effectLink));
    return action;
}

void ActionCharFree(ActionChar* action) {
    ASSERT(action);
    while (EffectChar* effect = action->effects.Head()) {
        action->effects.Unlink(effect);
        effect->action = nullptr;
    }
    action->~ActionChar();
    s_actionPool.Free(action);
}

EffectChar* EffectCharAlloc() {
    return new (s_effectPool.Alloc(sizeof(EffectChar), "EffectChar")) EffectChar;
}

void EffectCharFree(EffectChar* effect) {
    ASSERT(effect);
    effect->~EffectChar();
    s_effectPool.Free(effect);
}

void ActionEffectPoolsDestroy() {
    s_actionPool.Destroy();
    s_effectPool.Destroy();
}
