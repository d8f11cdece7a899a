// Proximity interaction: the tracker. Agents join within 138 units and leave beyond 156, so one
// standing at the edge does not flicker in and out; a scan every 0.2 s looks for new ones, while
// removals are checked every frame.
#include "Game/Ui/Game/GmProximity.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/GmCoreAction.h"
#include "Game/Ui/UiMsg.h"

namespace {

constexpr float LEAVE_DISTANCE_SQ = 24336.0f;  // 156 units
constexpr float JOIN_DISTANCE_SQ = 19044.0f;   // 138 units
constexpr float SCAN_HALF_SIDE = 156.0f;
constexpr float SCAN_PERIOD = 0.2f;
constexpr uint32_t AGENT_MASK = 0x301feb1;
constexpr uint32_t FIRST_TAG = 0x55555555;

struct TrackedEntry {
    AgentId agentId;
    uint32_t kind;
    uint32_t tag;
};

struct ProximityTracker {
    TArray<TrackedEntry> m_list{21};
    float scanClock = 0.0f;
    TArray<AgentId> candidates{64};
    TArray<GmProximityEntry> added{21};
    uint32_t tag = FIRST_TAG;
};
ProximityTracker s_gmProximity;

// Where the player looks from: the followed agent's view, else the view layer's focus.
Vec3 ViewPosition() {
    Vec3 position{};
    const AgentId agent = AvGetViewAgent();
    if (agent && AvValidate(agent))
        AvGetPosition(&position, agent);
    else
        AvGetFocus(&position);
    return position;
}

float DistanceSq(AgentId agent, const Vec3& from) {
    Vec3 p{};
    AvGetPosition(&p, agent);
    const float dx = p.x - from.x, dy = p.y - from.y, dz = p.z - from.z;
    return dx * dx + dy * dy + dz * dz;
}

void Announce(uint32_t msg, AgentId agent, uint32_t kind) {
    GmProximityEntry entry{agent, kind};
    FrameBroadcastMsg(msg, &entry, nullptr);
}

void RemoveAt(uint32_t index) {
    const TrackedEntry entry = s_gmProximity.m_list[index];
    s_gmProximity.m_list.DeleteOrdered(index);
    Announce(UI_MSG_PROXIMITY_REMOVED, entry.agentId, entry.kind);
}

int32_t Find(AgentId agent) {
    const TArray<TrackedEntry>& list = s_gmProximity.m_list;
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].agentId == agent)
            return int32_t(i);
    return -1;
}

void Scan() {
    if (MissionCliIsObserver())
        return;
    ProximityTracker& t = s_gmProximity;
    const Vec3 from = ViewPosition();
    const AgentId followed = AvGetViewAgent();
    if (followed && AgentIsValid(followed)) {
        const Rect rect{from.x - SCAN_HALF_SIDE, from.y - SCAN_HALF_SIDE, from.x + SCAN_HALF_SIDE,
                        from.y + SCAN_HALF_SIDE};
        AvEnumAgentsInRect(rect, AGENT_MASK, &t.candidates);
    }
    for (uint32_t i = t.candidates.Count(); i-- > 0;) {
        const AgentId agent = t.candidates[i];
        if (!AvValidate(agent))
            continue;
        const float distanceSq = DistanceSq(agent, from);
        if (distanceSq > LEAVE_DISTANCE_SQ)
            continue;
        const int32_t index = Find(agent);
        if (index >= 0) {
            t.m_list[uint32_t(index)].tag = t.tag;
        } else if (distanceSq <= JOIN_DISTANCE_SQ) {
            const uint32_t kind = GmCoreActionGetDefault(agent);
            if (GmProximityIsTracked(kind))
                t.added.Add(GmProximityEntry{agent, kind});
        }
    }
    // Removals are announced before additions, so a list never holds more than it shows.
    for (uint32_t i = t.m_list.Count(); i-- > 0;)
        if (t.m_list[i].tag != t.tag)
            RemoveAt(i);
    for (const GmProximityEntry& entry : t.added) {
        t.m_list.Add(TrackedEntry{entry.agentId, entry.kind, t.tag});
        Announce(UI_MSG_PROXIMITY_ADDED, entry.agentId, entry.kind);
    }
    t.added.Clear();
    t.candidates.Clear();
    t.tag = ~t.tag;
}

}  // namespace

void ProximityTrackerInit() {
    ProximityTracker& t = s_gmProximity;
    t.m_list.Clear();
    t.candidates.Clear();
    t.added.Clear();
    t.scanClock = 0.0f;
    t.tag = FIRST_TAG;
}

void ProximityTrackerUpdate(float elapsed) {
    ProximityTracker& t = s_gmProximity;
    const Vec3 from = ViewPosition();
    for (uint32_t i = t.m_list.Count(); i-- > 0;) {
        const AgentId agent = t.m_list[i].agentId;
        if (!AvValidate(agent) || DistanceSq(agent, from) > LEAVE_DISTANCE_SQ)
            RemoveAt(i);
    }
    t.scanClock += elapsed;
    if (t.scanClock >= SCAN_PERIOD) {
        t.scanClock -= SCAN_PERIOD;
        Scan();
    }
}

void ProximityTrackerClear() {
    for (uint32_t i = s_gmProximity.m_list.Count(); i-- > 0;)
        RemoveAt(i);
}

void ProximityTrackerFree() {
    if (s_gmProximity.m_list.Count() != 0)
        AssertFailed("m_list.Count() == 0", __FILE__, __LINE__);
    s_gmProximity.m_list.Destroy();
    s_gmProximity.candidates.Destroy();
    s_gmProximity.added.Destroy();
}

uint32_t ProximityTrackerCount() {
    return s_gmProximity.m_list.Count();
}

bool GmProximityIsTracked(uint32_t kind) {
    return kind < 6 && ((0x2cu >> kind) & 1) != 0;
}

uint32_t GmProximityListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}
