// Triggers and ghosts of the agent view. A trigger falls due at a moment of the view's trigger
// clock and is then delivered to the view of its agent (OnAction) or to a plain callback; the
// character views time the steps of what they play with them. A ghost is an effect model that
// lives in the world by itself (a flash at a spot, a glow following an agent, a beam between two
// agents, a ripple under a wading agent) and ends through its own triggers after letting its
// particles die out. Triggers, the character view's queued actions and effects, and ghost records
// are recycled through pools, so steady effect traffic allocates nothing.
#pragma once

#include "Base/Rtl/List.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AgentView.h"

#include <cstdint>

namespace IAgentView {

struct ActionChar;
struct EffectChar;
class CTrigger;

// Types the trigger queue itself knows nothing about; the ghosts use 11, 12 and 17.
constexpr int32_t TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
constexpr int32_t TRIGGER_TYPE_GHOST_DESTROY_START = 12;
constexpr int32_t TRIGGER_TYPE_SEQUENCE_CHANGE = 17;

// The due time on the trigger clock, a float: the earliest first.
class CTriggerDue : public CBasePriority {
public:
    static bool GoesBefore(const CTriggerDue& a, const CTriggerDue& b) { return a.m_value < b.m_value; }
    float m_value = 0;
};

class CTrigger {
public:
    using Callback = void (*)(CTrigger* trigger);

    CTrigger();
    // Leaves the queue and its owner's list when still in them.
    virtual ~CTrigger();
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    int32_t GetType() const { return m_type; }
    bool IsFired() const { return m_fired != 0; }
    float DueTime() const { return m_due.m_value; }
    AgentId Agent() const { return m_agent; }
    uintptr_t Data() const { return m_data; }
    void* Object() const { return m_object; }
    bool IsQueued() const { return m_due.IsLinked(); }

    CTriggerDue m_due;
    // The owner's list of its triggers (a ghost's, a character view's).
    TLink<CTrigger> m_ownerLink;
    AgentId m_agent = 0;
    int32_t m_fired = 0;
    int32_t m_type = 0;
    Callback m_callback = nullptr;
    // A pointer-wide value: the ghost triggers carry their ghost.
    uintptr_t m_data = 0;
    void* m_object = nullptr;
    // Actions that wait on this trigger (linked through ActionChar::triggerLink).
    TList<ActionChar> m_actions;
    // Creation order: a flush round handles the triggers made before it began.
    uint32_t m_serial = 0;
};

// A queued action of a character view. The action queue owns the fields after the links; the
// pool and the links are this module's.
struct ActionChar {
    int32_t code = 0;
    TLink<ActionChar> queueLink;
    // In the layer's global sequence list (every action of every character, in creation order).
    TLink<ActionChar> sequenceLink;
    TLink<ActionChar> triggerLink;
    // Effects held until the action completes (linked through EffectChar::effectLink).
    TList<EffectChar> effects;
    AgentId agent = 0;
    uint32_t param[8] = {};
    // The view clock at creation.
    float time = 0;
    // The function of a barrier (code 12) or of a deferred call (code 16).
    void (*proc)() = nullptr;
};
constexpr int32_t ACTION_GHOST_CHANGE_SEQUENCE = 28;

// A queued effect of a character view: code 0..19, the agent whose view queued it, the action
// that holds it (null when free) and six code-specific words.
struct EffectChar {
    TLink<EffectChar> queueLink;
    TLink<EffectChar> effectLink;
    int32_t code = 0;
    AgentId agent = 0;
    ActionChar* action = nullptr;
    uint32_t param[6] = {};
};

}  // namespace IAgentView

// ---- Triggers ----
// Due at the trigger clock (as a float) plus delay seconds. A NaN delay counts as 0 (logged).
IAgentView::CTrigger* AvTriggerCreate(int32_t type, float delay, uintptr_t data, void* object, AgentId agent);
IAgentView::CTrigger* AvTriggerCreateCallback(int32_t type, float delay, uintptr_t data, void* object,
                                              IAgentView::CTrigger::Callback callback);
// Takes it out of the queue and its owner's list; frees it unless it has fired (the delivery that
// is running frees it then).
void AvTriggerCancel(IAgentView::CTrigger* trigger);
// Delivers it now and frees it.
void AvTriggerFire(IAgentView::CTrigger* trigger);
void AvTriggerTick(float elapsed);
void AvTriggerReset();
void AvTriggerShutdown();
double AvTriggerGetClock();
uint32_t AvTriggerCount();

// ---- Pools of the character view's records ----
IAgentView::ActionChar* ActionCharAlloc();
// The effects it still holds are unlinked from it, not freed.
void ActionCharFree(IAgentView::ActionChar* action);
IAgentView::EffectChar* EffectCharAlloc();
void EffectCharFree(IAgentView::EffectChar* effect);
void ActionEffectPoolsDestroy();

// ---- Ghosts ----
constexpr uint32_t GHOST_FLAG_CENTER_ON_BODY = 0x1;
constexpr uint32_t GHOST_FLAG_NO_WAIT = 0x2;
constexpr uint32_t GHOST_FLAG_MODEL_ALT = 0x4;
constexpr uint32_t GHOST_FLAG_WATER_EFFECT = 0x8;
constexpr uint32_t GHOST_FLAG_DESTROYING = 0x10;
constexpr uint32_t GHOST_FLAG_BEAM = 0x20;
constexpr uint32_t GHOST_FLAG_DIRTY = 0x40;
constexpr uint32_t GHOST_FLAG_FOLLOW_AGENT = 0x80;
constexpr uint32_t GHOST_FLAG_FACE_AGENT = 0x100;

// The render group of ghost models made from files.
constexpr uint32_t GHOST_RENDER_GROUP = 2;

namespace IAgentView {
struct CGhost {
    AgentId agent = 0;
    uint32_t linkKey = 0;
    void (*destroyStart)(CGhost* ghost) = nullptr;
    Vec2 facing = {1, 0};
    uint32_t flags = 0;
    HModel model = nullptr;
    AgentId target = 0;
    Vec3 position = {0, 0, 0};
    TList<CTrigger> triggers{&CTrigger::m_ownerLink};
    TLink<CGhost> listLink;
};
}  // namespace IAgentView

// Durations in seconds: +infinity lasts until destroyed, 0 the length of the ghost's sequence.
// The ghost keeps its own duplicate of a caller's model.
IAgentView::CGhost* AvGhostCreate(HModel model, uint32_t sequenceId, float duration, const Vec3& position,
                                  uint32_t flags);
IAgentView::CGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequenceId, float duration, AgentId agent,
                                         uint32_t flags);
// Null while the model file is not ready (unless GHOST_FLAG_NO_WAIT).
IAgentView::CGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t sequenceId, float duration,
                                          const Vec3& position, uint32_t flags);
void AvGhostDestroy(IAgentView::CGhost* ghost);
void AvGhostAttach(IAgentView::CGhost* ghost, AgentId agent);
void AvGhostSetBeamTarget(IAgentView::CGhost* ghost, AgentId agent);
void AvGhostFaceAgent(IAgentView::CGhost* ghost, AgentId agent);
void AvGhostSetDirection(IAgentView::CGhost* ghost, const Vec2& direction);
void AvGhostSetScale(IAgentView::CGhost* ghost, float scale);
void AvGhostSetTeamColor(IAgentView::CGhost* ghost, uint32_t colorId);
void AvGhostPlaySequence(IAgentView::CGhost* ghost, uint32_t sequenceId);
void AvGhostEndAfter(IAgentView::CGhost* ghost, float delay);
IAgentView::CGhost* AvGhostFindWaterEffect(AgentId agent);
// True when the render list grew.
bool AvGhostUpdateAll(float elapsed, TArray<HGrModel>* list);
void AvGhostShutdown();
// Records in the live, retired and free lists.
void AvGhostCounts(uint32_t* live, uint32_t* retired, uint32_t* free);

// Fills the hook table's entries of the triggers and ghosts.
void AvTriggerSetHooks(AvHooks* hooks);
