// Timed objects of the agent worlds: an agent, or an object of a game-state client that must fire
// on the server's clock, derives from AgTimerNode and is queued in a world's timer queue, which
// fires it as that world's clock passes its target time (notifications are delivered first).
#pragma once

#include "Base/Rtl/PriQ.h"

#include <cstdint>

class AgTimerPriority : public CBasePriority {
public:
    static bool GoesBefore(const AgTimerPriority& a, const AgTimerPriority& b) {
        const int32_t diff = int32_t(a.m_target - b.m_target);
        return diff < 0 || (diff == 0 && a.m_key < b.m_key);
    }
    uint32_t m_target = 0;
    uint32_t m_key = 0;
};

class AgTimer;

class AgTimerNode {
public:
    AgTimerNode() = default;
    AgTimerNode(const AgTimerNode&) = delete;
    AgTimerNode& operator=(const AgTimerNode&) = delete;
    virtual ~AgTimerNode();
    virtual void OnTimer(uint32_t time) = 0;

    bool IsLinked() const { return m_prio.IsLinked(); }
    uint32_t GetTargetMs() const { return m_prio.m_target; }
    uint32_t GetKey() const { return m_prio.m_key; }
    void SetKey(uint32_t key) { m_prio.m_key = key; }
    AgTimer* Queue() const { return m_queue; }

private:
    friend class AgTimer;
    AgTimerPriority m_prio;
    AgTimer* m_queue = nullptr;
};

// Queues the node (again) in the sync world's timer queue of the calling thread's agent context,
// due at targetMs of that world's clock (AgentGetTime), which must not lie in the past.
void AgentTimerSchedule(AgTimerNode* node, uint32_t targetMs);
// Takes the node out of its queue; nothing when it is not queued.
void AgentTimerRemove(AgTimerNode* node);
