// Ghosts: effect models living in the world by themselves. Each plays one sequence, may follow an
// agent (or one of its attach points, or span a beam to a second agent, or ride the water under a
// wader) and ends through its own triggers: the fade-out starts when its duration runs out, and
// the record goes once the model's particles have died out. Records are recycled through three
// lists; a record destroyed during a frame is reused only after the next update, so a caller
// still holding it this frame never sees it handed out again.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/ModelPreload.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/Const/Const.h"

#include <cmath>
#include <limits>

using IAgentView::CAgent;
using IAgentView::CGhost;
using IAgentView::CTrigger;

namespace {

// Ties a water effect to the agent it was attached to. AvGhostAttach adds the entry, and
// AvGhostEndAfter or AvGhostDestroy takes it out, so a lookup by agent does not hand back a
// retired record.
struct WaterEntry {
    AgentId agent;
    CGhost* ghost;
};

// All three lists thread through the same listLink, so a record is in one list at a time and
// linking it into the next list is what moves it on: live, retired, free, then live again.
TList<CGhost> s_live(&CGhost::listLink);
TList<CGhost> s_retired(&CGhost::listLink);
TList<CGhost> s_free(&CGhost::listLink);
TArray<WaterEntry> s_water;
float (*s_stopEmitters)(HModel model, bool hide) = ModelStopEmitters;

HModel Duplicate(HModel model) {
    return reinterpret_cast<HModel>(HandleDuplicate(reinterpret_cast<HandleRec*>(model)));
}

// Attach points are read only from a model that is both present and marked ready; otherwise
// FollowStep falls back to the agent's position.
bool HasAnimatedModel(const CAgent* view) {
    return (view->Flags() & AV_FLAG_MODEL_READY) && view->Model();
}

// Runs from the end down, so that deleting an entry cannot make the loop step over another one.
void RemoveWaterEntries(CGhost* ghost) {
    for (uint32_t i = s_water.Count(); i-- > 0;)
        if (s_water[i].ghost == ghost)
            s_water.DeleteUnordered(i);
}

void GhostCallback(CTrigger* trigger);

// The trigger carries the ghost as its data and hangs in ghost->triggers, which is how
// AvGhostDestroy finds and cancels whatever is still pending.
void QueueEnd(CGhost* ghost, int32_t type, float delay, void* object) {
    CTrigger* trigger =
        AvTriggerCreateCallback(type, delay, reinterpret_cast<uintptr_t>(ghost), object, GhostCallback);
    ghost->triggers.LinkTail(trigger);
}

// Runs the two stages of a ghost's end. The start stage stops the emitters and, if particles
// remain, queues the final stage for when they have died out. A sequence change is accepted but
// needs no work here.
void GhostCallback(CTrigger* trigger) {
    const int32_t type = trigger->GetType();
    if (!(type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START ||
          type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_FINAL ||
          type == IAgentView::TRIGGER_TYPE_SEQUENCE_CHANGE))
        AssertFailed(
            "trigger->GetType() == TRIGGER_TYPE_GHOST_DESTROY_START || trigger->GetType() == "
            "TRIGGER_TYPE_GHOST_DESTROY_FINAL || trigger->GetType() == TRIGGER_TYPE_SEQUENCE_CHANGE",
            __FILE__, __LINE__);
    CGhost* ghost = reinterpret_cast<CGhost*>(trigger->Data());
    if (type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START) {
        if (ghost->destroyStart)
            ghost->destroyStart(ghost);
        // The running trigger leaves the ghost's list first, because AvGhostDestroy cancels
        // everything still in that list and must not cancel the trigger whose callback is
        // executing.
        trigger->m_ownerLink.Unlink();
        const float life = s_stopEmitters(ghost->model, false);
        // Nothing left to fade, so the ghost goes at once. The test is written as a negation so
        // that a NaN life also ends here instead of becoming a delay.
        if (!(life > 0)) {
            AvGhostDestroy(ghost);
            return;
        }
        // AvGhostUpdateAll hands this flag to ModelAnimate while the last particles play out. With
        // a life of 1.5, the final stage follows 1.5 after this one.
        ghost->flags |= GHOST_FLAG_DESTROYING;
        QueueEnd(ghost, IAgentView::TRIGGER_TYPE_GHOST_DESTROY_FINAL, life, ghost->model);
    } else if (type == IAgentView::TRIGGER_TYPE_GHOST_DESTROY_FINAL) {
        trigger->m_ownerLink.Unlink();
        AvGhostDestroy(ghost);
    }
}

// Takes over the model handle it is given: the ghost holds it until AvGhostDestroy closes it.
// Centring on the body and riding the water exclude each other because both decide the height.
CGhost* NewGhost(HModel model, uint32_t sequenceId, float duration, const Vec3& position, uint32_t flags) {
    if ((flags & GHOST_FLAG_CENTER_ON_BODY) && (flags & GHOST_FLAG_WATER_EFFECT))
        AssertFailed("!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)", __FILE__,
                     __LINE__);
    CGhost* ghost = s_free.Head();
    if (ghost)
        s_free.Unlink(ghost);
    else
        ghost = NEW(CGhost);
    s_live.LinkTail(ghost);
    // A recycled record still holds its last user's values, so each of these is set again. The
    // trigger list needs no reset, since AvGhostDestroy empties it before a record is retired.
    ghost->agent = 0;
    ghost->linkKey = 0;
    ghost->destroyStart = nullptr;
    ghost->facing = Vec2{1, 0};
    ghost->flags = flags;
    ghost->model = model;
    ghost->target = 0;
    ghost->position = position;

    uint32_t count = 0, first = 0;
    ModelGetSequenceRange(model, sequenceId, &count, &first);
    // A model without the wanted sequence plays index 0 instead.
    if (!count)
        first = 0;
    uint32_t playFlags = 2;
    // A duration of 0 means "as long as the sequence lasts": the length is read from the model and
    // other play flags are used. A sequence of length 2 thus starts its fade-out after 2.
    if (duration == 0.0f) {
        ModelSequenceData data;
        ModelQuerySequence(model, first, &data);
        duration = data.duration;
        playFlags = 6;
    }
    ModelPlaySequenceIndex(model, first, playFlags);
    // An infinite duration queues no end at all; such a ghost stays until AvGhostEndAfter,
    // AvGhostDestroy or the shutdown.
    if (duration != std::numeric_limits<float>::infinity())
        QueueEnd(ghost, IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START, duration, nullptr);
    return ghost;
}

// The attach point of the view's model for the key, else its centre.
Vec3 BeamEnd(const CAgent* view, uint32_t key) {
    Vec3 point;
    if (AvGetLinkPoint(view->Model(), key, &point))
        return point;
    return Vec3{view->Position().x, view->Position().y, view->Position().z - view->PickHeight() * 0.5f};
}

// Moves a following ghost to its agent, trying in turn the beam between two agents, the attach
// point, and the agent's own position. The water height is applied last and overrides the z of any
// of them.
void FollowStep(CGhost* ghost) {
    if (!(ghost->flags & GHOST_FLAG_FOLLOW_AGENT))
        AssertFailed("m_flags & GHOST_FLAG_FOLLOW_AGENT", __FILE__, __LINE__);
    // When the followed agent has no view, the ghost stays where it was last placed and lives on
    // until its own end.
    const CAgent* view = ManagerFindAgent(ghost->agent);
    if (!view)
        return;
    ghost->flags |= GHOST_FLAG_DIRTY;
    bool placed = false;
    // A beam needs a link key and ready models on both agents. If the second one is missing or not
    // ready, the ghost is placed like an ordinary follower of the first.
    if (ghost->linkKey && HasAnimatedModel(view)) {
        const CAgent* target = (ghost->flags & GHOST_FLAG_BEAM) ? ManagerFindAgent(ghost->target) : nullptr;
        if (target && HasAnimatedModel(target)) {
            const Vec3 source = BeamEnd(view, ghost->linkKey), end = BeamEnd(target, ghost->linkKey);
            const float a[4] = {source.x, source.y, source.z, 0};
            const float b[4] = {end.x, end.y, end.z, 0};
            // The beam's two ends reach the model as material parameters 1 and 2, in world
            // coordinates; the ghost's position is merely the first agent's.
            ModelSetMaterialParam(ghost->model, 1, a);
            ModelSetMaterialParam(ghost->model, 2, b);
            ghost->position = view->Position();
            placed = true;
        } else {
            Vec3 point;
            if (AvGetLinkPoint(view->Model(), ghost->linkKey, &point)) {
                ghost->position = point;
                placed = true;
            }
        }
    }
    if (!placed) {
        ghost->position = view->Position();
        // Height grows towards smaller z, so the body's middle is found by subtracting: an agent
        // at z -100 with a pick height of 80 gives -140.
        if (ghost->flags & GHOST_FLAG_CENTER_ON_BODY)
            ghost->position.z -= view->PickHeight() * 0.5f;
    }
    // Half a unit above the water level, since up is negative z.
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        ghost->position.z = MapGetWaterLevel() - 0.5f;
}

void FreeRecord(CGhost* ghost) {
    DEL(ghost);
}

}  // namespace

float AvStopEmitters(HModel model, bool hide) {
    return s_stopEmitters(model, hide);
}

void AvGhostSetStopEmittersProc(float (*proc)(HModel model, bool hide)) {
    s_stopEmitters = proc ? proc : ModelStopEmitters;
}

// The ghost gets a duplicate of the handle; the caller's own handle stays the caller's to close.
CGhost* AvGhostCreate(HModel model, uint32_t sequenceId, float duration, const Vec3& position,
                      uint32_t flags) {
    ASSERT(model);
    return NewGhost(Duplicate(model), sequenceId, duration, position, flags);
}

// Places the ghost at the agent once, without following it; AvGhostAttach is what makes it follow.
// Without a view for the agent the ghost starts at the origin.
CGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequenceId, float duration, AgentId agent,
                             uint32_t flags) {
    ASSERT(model);
    HModel own = Duplicate(model);
    Vec3 position = {0, 0, 0};
    if (const CAgent* view = ManagerFindAgent(agent)) {
        position = view->Position();
        if (flags & GHOST_FLAG_CENTER_ON_BODY)
            position.z -= view->PickHeight() * 0.5f;
        ModelSetPosition(own, position, Vec3{1, 0, 0});
    }
    return NewGhost(own, sequenceId, duration, position, flags);
}

CGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t sequenceId, float duration,
                              const Vec3& position, uint32_t flags) {
    ASSERT(fileName);
    // Unless the caller passes GHOST_FLAG_NO_WAIT, a model that fails to preload gives no ghost,
    // so callers must be ready for null.
    if (!(flags & GHOST_FLAG_NO_WAIT) && !ModelPreload(fileName))
        return nullptr;
    HModel model = ModelCreate(fileName, position, (flags & GHOST_FLAG_MODEL_ALT) ? 10 : 2);
    ModelSetRenderGroup(model, GHOST_RENDER_GROUP);
    return NewGhost(model, sequenceId, duration, position, flags);
}

// Ends a ghost at once, without a fade-out. The record itself is only retired here, and
// AvGhostUpdateAll later moves it to the free list.
void AvGhostDestroy(CGhost* ghost) {
    ASSERT(ghost);
    if (ghost->model) {
        ModelClose(ghost->model);
        ghost->model = nullptr;
    }
    // A trigger's actions are freed before the trigger is cancelled. The loop ends only because
    // cancelling takes the trigger off the ghost's list.
    while (CTrigger* trigger = ghost->triggers.Head()) {
        while (IAgentView::ActionChar* action = trigger->m_actions.Head())
            ActionCharFree(action);
        AvTriggerCancel(trigger);
    }
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        RemoveWaterEntries(ghost);
    s_retired.LinkTail(ghost);
}

// The link key comes from the ghost's own model; a key of 0 means it has no attach point to ask
// for and follows the agent's position. A water effect can be found by agent only after this call.
void AvGhostAttach(CGhost* ghost, AgentId agent) {
    ghost->agent = agent;
    ghost->linkKey = ModelGetLinkKey(ghost->model);
    ghost->flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_DIRTY;
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        s_water.Add(WaterEntry{agent, ghost});
}

// Shares the target field with AvGhostFaceAgent, so the later of the two calls decides the agent
// for both. The beam is drawn only for a ghost that also follows an agent.
void AvGhostSetBeamTarget(CGhost* ghost, AgentId agent) {
    ghost->target = agent;
    ghost->flags |= GHOST_FLAG_BEAM | GHOST_FLAG_DIRTY;
}

void AvGhostFaceAgent(CGhost* ghost, AgentId agent) {
    ghost->target = agent;
    ghost->flags |= GHOST_FLAG_FACE_AGENT | GHOST_FLAG_DIRTY;
}

// Stops facing an agent. On a ghost that follows one, the direction lasts only until the next
// update, which copies the agent's facing.
void AvGhostSetDirection(CGhost* ghost, const Vec2& direction) {
    ghost->facing = direction;
    ghost->flags = (ghost->flags & ~GHOST_FLAG_FACE_AGENT) | GHOST_FLAG_DIRTY;
}

void AvGhostSetScale(CGhost* ghost, float scale) {
    if (scale == 0.0f)
        return;
    ModelSetScale(ghost->model, scale);
}

void AvGhostSetTeamColor(CGhost* ghost, uint32_t colorId) {
    if (!colorId) {
        // Team colours start at 1; a ghost told 0 keeps its own colours.
        LogMsg(LOG_ERROR, "AvGhostSetTeamColor: no team colour 0");
        return;
    }
    HGrTexture texture = nullptr;
    ModelGetTexture(ghost->model, 0, &texture, nullptr);
    if (!texture)
        return;
    const ConstColor* c = ConstColorGetInfo(colorId);
    GrTextureAdjustColor(texture, c->f0, c->f1, c->f2, c->f3, c->f4);
    // ModelGetTexture handed out a reference of its own, which is given back here.
    HandleClose(reinterpret_cast<HandleRec*>(texture));
}

void AvGhostPlaySequence(CGhost* ghost, uint32_t sequenceId) {
    ModelPlaySequence(ghost->model, sequenceId, 0);
}

// The water entry goes before the fade-out begins, so AvGhostFindWaterEffect stops returning a
// ghost that is on its way out.
void AvGhostEndAfter(CGhost* ghost, float delay) {
    if (ghost->flags & GHOST_FLAG_WATER_EFFECT)
        RemoveWaterEntries(ghost);
    QueueEnd(ghost, IAgentView::TRIGGER_TYPE_GHOST_DESTROY_START, delay, nullptr);
}

CGhost* AvGhostFindWaterEffect(AgentId agent) {
    for (const WaterEntry& entry : s_water)
        if (entry.agent == agent)
            return entry.ghost;
    return nullptr;
}

// Advances every live ghost by one frame: position first, then facing, then the model. Returns
// whether any model was added to the list, and false when there is no list.
bool AvGhostUpdateAll(float elapsed, TArray<HGrModel>* list) {
    // Records retired since the last update become reusable here, before anything in this frame
    // can retire more.
    while (CGhost* ghost = s_retired.Head())
        s_free.LinkTail(ghost);
    const uint32_t before = list ? list->Count() : 0;
    for (CGhost* ghost = s_live.Head(); ghost; ghost = s_live.Next(ghost)) {
        if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT)
            FollowStep(ghost);
        // Facing comes after FollowStep because the direction is measured from the position just
        // set.
        if (ghost->flags & GHOST_FLAG_FACE_AGENT) {
            if (const CAgent* target = ManagerFindAgent(ghost->target)) {
                Vec2 d = {target->Position().x - ghost->position.x, target->Position().y - ghost->position.y};
                // Holds the squared length, which is then replaced by its inverse root: an offset
                // of (3, 4) gives 25, then about 0.2, and a facing of about (0.6, 0.8).
                float len = d.x * d.x + d.y * d.y;
                if (len > 0) {
                    MathFastInvSqrt(&len);
                    d = Vec2{d.x * len, d.y * len};
                }
                ghost->facing = d;
                ghost->flags |= GHOST_FLAG_DIRTY;
            }
        } else if (ghost->flags & GHOST_FLAG_FOLLOW_AGENT) {
            if (const CAgent* view = ManagerFindAgent(ghost->agent)) {
                ghost->facing = view->Facing();
                ghost->flags |= GHOST_FLAG_DIRTY;
            }
        }
        // A target on the same spot leaves a zero vector, which is no direction for
        // ModelSetPosition, so the default is used.
        if (ghost->facing.x == 0.0f && ghost->facing.y == 0.0f)
            ghost->facing = Vec2{1, 0};
        if (ghost->flags & GHOST_FLAG_DIRTY)
            ModelSetPosition(ghost->model, ghost->position, Vec3{ghost->facing.x, ghost->facing.y, 0});
        ModelAnimate(ghost->model, elapsed, list, ghost->flags & GHOST_FLAG_DESTROYING);
        ghost->flags &= ~GHOST_FLAG_DIRTY;
    }
    return list && list->Count() > before;
}

// Live ghosts are destroyed first, which moves them to the retired list; only then does emptying
// the other two lists free every record.
void AvGhostShutdown() {
    while (CGhost* ghost = s_live.Head())
        AvGhostDestroy(ghost);
    while (CGhost* ghost = s_retired.Head()) {
        s_retired.Unlink(ghost);
        FreeRecord(ghost);
    }
    while (CGhost* ghost = s_free.Head()) {
        s_free.Unlink(ghost);
        FreeRecord(ghost);
    }
    s_water.Destroy();
}

void AvGhostCounts(uint32_t* live, uint32_t* retired, uint32_t* free) {
    uint32_t n[3] = {};
    const TList<CGhost>* lists[3] = {&s_live, &s_retired, &s_free};
    for (uint32_t i = 0; i < 3; ++i)
        for (CGhost* g = lists[i]->Head(); g; g = lists[i]->Next(g))
            ++n[i];
    *live = n[0];
    *retired = n[1];
    *free = n[2];
}

void AvTriggerSetHooks(AvHooks* hooks) {
    hooks->AvTriggerReset = AvTriggerReset;
    hooks->AvTriggerTick = AvTriggerTick;
    hooks->AvTriggerShutdown = AvTriggerShutdown;
    hooks->AvGhostShutdown = AvGhostShutdown;
    // Wrapped because the hook has no use for the answer whether models were added.
    hooks->AvGhostUpdateAll = [](float elapsed, TArray<HGrModel>* list) { AvGhostUpdateAll(elapsed, list); };
    hooks->ActionEffectPoolsDestroy = ActionEffectPoolsDestroy;
}
