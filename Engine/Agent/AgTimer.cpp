/*
 * Runs a millisecond clock with a heap of nodes keyed by absolute target time. Advance steps the
 * clock from target to target and calls OnTimer on the node at the top; the other methods keep a
 * node's m_queue in step with its place in the heap, so that a node can unlink itself when
 * destroyed. Times are compared by signed difference, which keeps the order right when the 32-bit
 * clock wraps.
 */
#include "Base/Os/Assert.h"
#include "Engine/Agent/AgentInt.h"

AgTimerNode::~AgTimerNode() {
    if (m_queue && IsLinked())
        m_queue->Remove(this);
}

void AgTimer::Add(AgTimerNode* node) {
    ASSERT(!node->IsLinked());
    node->m_queue = this;
    m_heap.Insert(node);
    if (!node->IsLinked())
        AssertFailed("IsLinked()", __FILE__, __LINE__);
    if (int32_t(node->GetTargetMs() - m_time) < 0)
        AssertFailed("(int)(timer->GetTargetMs() - m_time) >= 0", __FILE__, __LINE__);
    // After 0xC00 (3072) firings without the clock moving, a node queued for the current
    // millisecond is reported here, while its caller is still on the stack.
    if (m_errorRepsAtTime && int32_t(node->GetTargetMs() - m_time) <= 0)
        AssertFailed("!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0)", __FILE__, __LINE__);
}

void AgTimer::Remove(AgTimerNode* node) {
    if (!node->IsLinked())
        return;
    ASSERT(node->m_queue == this);
    m_heap.Remove(node->m_prio.Index());
    node->m_queue = nullptr;
}

void AgTimer::Schedule(AgTimerNode* node, uint32_t targetMs) {
    // The target is the heap key, so the node leaves its heap, possibly another timer's, before
    // the key changes.
    if (node->IsLinked())
        node->m_queue->Remove(node);
    node->m_prio.m_target = targetMs;
    Add(node);
}

void AgTimer::SetTime(uint32_t time) {
    // Every node moves by the same amount, so the heap order stays as it is.
    const uint32_t delta = time - m_time;
    for (uint32_t i = 0; i < m_heap.Count(); ++i)
        m_heap[i]->m_prio.m_target += delta;
    m_time = time;
    m_timeSet = 1;
}

int32_t AgTimer::Advance(uint32_t elapsedMs, IAgTimerHost* host) {
    if (int32_t(elapsedMs) < 0)
        AssertFailed("(int)elapsedMs >= 0", __FILE__, __LINE__);
    if (m_advancing)
        AssertFailed("!m_advancing", __FILE__, __LINE__);
    m_advancing = 1;
    uint32_t reps = 0;
    for (;;) {
        if (host)
            host->DeliverNotifications();
        AgTimerNode* node = m_heap.Top();
        if (node) {
            if (!node->IsLinked())
                AssertFailed("IsLinked()", __FILE__, __LINE__);
            const uint32_t delay = node->GetTargetMs() - m_time;
            if (!delay) {
                ++reps;
                m_errorRepsAtTime = reps >= 0xC00;
                if (reps >= 0x1000)
                    AssertFailed("repsAtTime < 0x1000", __FILE__, __LINE__);
                // The node stays at the top during the call, so OnTimer has to reschedule or
                // unqueue it, or it fires again at once.
                node->OnTimer(m_time);
                continue;
            }
            if (int32_t(delay) < 0)
                AssertFailed("(int)delay >= 0", __FILE__, __LINE__);
            if (host && host->DispatchUpdate())
                continue;
            // With 50 ms to go and nodes due in 20 and 60, the first fires at +20 and leaves 30;
            // the second, now 40 away, ends the loop, the clock takes the last 30 and the result
            // is 10.
            if (delay > elapsedMs)
                break;
            m_time += delay;
            elapsedMs -= delay;
            reps = 0;
            m_errorRepsAtTime = 0;
            node->OnTimer(m_time);
            continue;
        }
        if (host && host->DispatchUpdate())
            continue;
        break;
    }
    if (elapsedMs) {
        m_time += elapsedMs;
        m_errorRepsAtTime = 0;
    }
    m_advancing = 0;
    AgTimerNode* next = m_heap.Top();
    if (!next)
        return -1;
    const uint32_t delay = next->GetTargetMs() - m_time;
    if (!delay)
        AssertFailed("delay", __FILE__, __LINE__);
    return int32_t(delay);
}

void AgTimer::Clear() {
    while (AgTimerNode* node = m_heap.Top()) {
        m_heap.Remove(0);
        node->m_queue = nullptr;
    }
    m_heap.Clear();
}
