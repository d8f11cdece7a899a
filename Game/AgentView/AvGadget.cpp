// The gadget view: a world object the server runs as an agent (a chest, a lever, a siege device).
// It shows the gadget's model, plays its idle, activation and launch sequences, launches
// projectiles, lets the items it holds drop out at its activation event and wears its party's
// colour or cape.
#include "Game/AgentView/AvGadget.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvProj.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/AvView.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Mission/MissionCli.h"

#include <bit>
#include <cstring>
#include <limits>

namespace IAgentView {

namespace {

// Both GADGET_FLAG values are bits of the base class's m_flags. The flags copied from the gadget
// record live apart in m_gadgetFlags, so the two words must not be mixed.
constexpr uint32_t GADGET_FLAG_ACTIVATING = 0x8000;
constexpr uint32_t GADGET_FLAG_UNTARGETABLE = 0x20000;
constexpr uint32_t GADGET_SEQ_IDLE = 0x36F05E31;
constexpr uint32_t GADGET_SEQ_ACTIVATE = 0x35E6AE29;
constexpr uint32_t GADGET_SEQ_LAUNCH = 0x6EBF21C4;
constexpr uint32_t GADGET_LAUNCH_LINK_KEY = 0x884E;
constexpr int32_t TRIGGER_TYPE_ACTIVATION = 0;
constexpr int32_t TRIGGER_TYPE_CALLBACK = 14;
constexpr int32_t TRIGGER_TYPE_LAUNCH = 15;
constexpr int32_t ACTION_GADGET_LAUNCH = 11;
constexpr int32_t ACTION_GADGET_CALLBACK = 12;
constexpr uint32_t GADGET_RENDER_GROUP = 3;
// The index AvSeqChooseIndex gives when a model has no such sequence. Index 0 is a real sequence,
// so a plain zero test would not do.
constexpr uint32_t NO_SEQUENCE = 0xFFFFFFFFu;
// Capes come as the mission client's words and are painted as the composite's tabard record.
static_assert(sizeof(CompositeTabard) == MISSION_GUILD_CAPE_WORDS * sizeof(uint32_t));

// The time of a sequence's first event: +infinity without one.
float FirstEventTime(HModel model, uint32_t index) {
    // Infinity stands for "no event". Callers must turn it into 0 before using it as a trigger
    // delay, or the trigger would never come due.
    if (!model || index == NO_SEQUENCE)
        return std::numeric_limits<float>::infinity();
    TArray<ModelSequenceMarker> markers;
    ModelGetSequenceMarkers(model, index, &markers);
    // Takes entry 0 without searching for the smallest time, so the order of the list decides
    // which event counts as first.
    return markers.Count() ? markers[0].time : std::numeric_limits<float>::infinity();
}

// The gadget client names only agents of its own kind.
bool IsGadgetAgent(AgentId agent) {
    uint32_t def = 0;
    void* data = nullptr;
    return AgentGetDef(agent, &def, &data) && def == VH_AGENTDEF_GADGET;
}

// Builds the play flags from a state word: bit 8 drops the 4, and keepBit drops the 3. With
// keepBit 2, flags 0 give 7, flags 2 give 4, flags 8 give 3 and flags 10 give 0. Activation passes
// 2 as its keepBit and idle passes 4.
uint32_t ActivationPlayFlags(uint32_t flags, uint32_t keepBit) {
    return ((flags & 8) ? 0u : 4u) + ((flags & keepBit) ? 0u : 3u);
}

}  // namespace

// Work is delayed through triggers. Launch and callback triggers sit in m_triggers, and each
// ActionChar hangs both on its trigger, which decides when it runs, and on m_actions, which lets
// the view free it. When a trigger fires, OnAction carries out the action at its head. A launch
// then queues a callback trigger for the projectile's arrival, and that one releases the barrier
// set by QueueCallback.
class CGadget : public CAgent {
public:
    CGadget(AgentId agent, uint32_t gadgetId) : CAgent(agent, AV_VIEW_GADGET), m_gadgetId(gadgetId) {
        m_flags &= ~(GADGET_FLAG_ACTIVATING | 0x10000u);
        // The index comes from the server's agent record: one past the definitions has no record.
        const GadgetRec* record = gadgetId < GadgetCliGetCount() ? GadgetCliGetRec(gadgetId) : nullptr;
        // The view still exists without a record: it has no model and its record flags stay 0.
        // That is why the methods below test m_model, and why TestFlag rejects such a gadget.
        if (!record) {
            LogMsg(LOG_ERROR, "Gadget view of agent %u: no gadget record %u", agent, gadgetId);
            return;
        }
        m_gadgetFlags = record->flags;
        char16_t path[3];
        MakeArchiveFilePath(record->modelFileId, path);
        if (HModel model = ModelCreate(path, m_position, 2)) {
            AttachModel(model);
            ModelSetRenderGroup(m_model, GADGET_RENDER_GROUP);
            // Gives up the handle from ModelCreate. From here on the view reaches the model
            // through m_model alone.
            ModelClose(model);
        }
        // Only the low byte counts, as a percentage: 150 becomes 1.5, and 100 needs no call.
        const uint32_t scale = record->scalePercent & 0xFF;
        if (scale != 100)
            SetScale(float(scale) * 0.01f, true);
        // 7 is also what ActivationPlayFlags gives for a state word of 0.
        if (m_model)
            ModelPlaySequence(m_model, GADGET_SEQ_IDLE, 7);
    }
    // The loop reads the head anew each time, so it ends only because cancelling a trigger takes
    // it off m_triggers.
    ~CGadget() override {
        ClearActions();
        while (CTrigger* trigger = m_triggers.Head())
            AvTriggerCancel(trigger);
    }

    void GetSelectInfo(int highlight, AvSelectInfo* out) override {
        out->colour = highlight ? 0xFF00FF00u : 0x6000FF00u;
        out->art = 1;
    }
    // Either pointer may be null. An agent of another kind gets a null name text, and for the
    // title only the text is cleared while its other fields stay as the caller left them.
    void GetNameInfo(AvNameInfo* name, AvNameInfo* title) override {
        if (name)
            *name = AvNameInfo{IsGadgetAgent(m_agent) ? GadgetCliGetName(m_agent) : nullptr, 0, 0xFFFFFF00u,
                               0xC0FFFF00u, 0};
        if (title)
            title->text = nullptr;
    }
    int Render(int culled, float elapsed, TArray<HGrModel>* list) override {
        // A culled gadget returns before UpdateFade, so neither its fade nor its animation is
        // advanced by this call.
        if (culled)
            return 0;
        UpdateFade();
        if (!m_opacity || !m_model)
            return 0;
        ModelAnimate(m_model, elapsed, list, 0);
        // Set only once the model has really been animated, so a culled, fully faded or modelless
        // gadget does not get the flag here.
        m_flags |= AV_FLAG_MODEL_READY;
        return 1;
    }
    uint32_t TestFlag(uint32_t filter, float* weight) override {
        *weight = 0;
        // Needs at least one of record bits 2 and 4: record flags of 4 pass, flags of 1 do not.
        // The weight is 0 in either case.
        return (filter & AV_VIEW_GADGET) && (m_gadgetFlags & 6) && !(m_flags & GADGET_FLAG_UNTARGETABLE) ? 1
                                                                                                         : 0;
    }

    void FlushActions() override {
        // The tail is noted before anything fires, because a launch that fires here appends a
        // callback trigger to this same list. The walk stops at the old tail, and the final loop
        // cancels what was added.
        CTrigger* last = m_triggers.Tail();
        for (CTrigger* trigger = m_triggers.Head(); trigger;) {
            // The successor is read first, since firing or cancelling may take the trigger off the
            // list.
            CTrigger* next = trigger == last ? nullptr : m_triggers.Next(trigger);
            if (AvCharTriggerFiresOnFlush(trigger->GetType()))
                AvTriggerFire(trigger);
            else
                AvTriggerCancel(trigger);
            trigger = next;
        }
        // Frees the actions that no fired trigger has used up, before the remaining triggers are
        // cancelled.
        ClearActions();
        while (CTrigger* trigger = m_triggers.Head())
            AvTriggerCancel(trigger);
    }

    void OnAction(CTrigger* trigger) override {
        switch (trigger->GetType()) {
            case TRIGGER_TYPE_ACTIVATION:
                // PlayActivate stores the sequence key as the trigger's data, and only that value
                // lets the held items drop.
                if (trigger->Data() == GADGET_SEQ_ACTIVATE) {
                    TArray<AgentId> items;
                    AvItemTakeGadgetDrops(m_agent, &items);
                    for (AgentId item : items)
                        AvItemDrop(item, true);
                }
                break;
            case TRIGGER_TYPE_CALLBACK:
                if (ActionChar* action = trigger->m_actions.Head()) {
                    // The function pointer is the key that pairs this release with the
                    // AvCharQueueBarrier call in QueueCallback.
                    AvCharRelease(action->proc);
                    FreeAction(action);
                }
                break;
            case TRIGGER_TYPE_LAUNCH:
                if (ActionChar* action = trigger->m_actions.Head()) {
                    // The action is passed by reference and read during the launch, so it must be
                    // freed afterwards.
                    LaunchProjectile(*action);
                    FreeAction(action);
                }
                break;
            default:
                break;
        }
    }

    // The trigger is created even without a model, a sequence or an event, then with a delay of 0,
    // so that the held items still drop. Unlike QueueOwnTrigger, this method does not link it into
    // m_triggers.
    void PlayActivate(uint32_t flags) {
        float time = 0;
        if (m_model) {
            const uint32_t index = AvSeqChooseIndex(m_model, GADGET_SEQ_ACTIVATE, 0);
            if (index != NO_SEQUENCE) {
                ModelPlaySequenceIndex(m_model, index, ActivationPlayFlags(flags, 2));
                const float first = FirstEventTime(m_model, index);
                time = first == std::numeric_limits<float>::infinity() ? 0 : first;
            }
        }
        AvTriggerCreate(TRIGGER_TYPE_ACTIVATION, time, GADGET_SEQ_ACTIVATE, nullptr, m_agent);
        m_flags |= GADGET_FLAG_ACTIVATING;
    }

    void PlayIdle(uint32_t flags) {
        if (m_model) {
            uint32_t index = AvSeqChooseIndex(m_model, GADGET_SEQ_IDLE, 0);
            // Falls back to sequence key 0 when the model has no idle sequence. If that is missing
            // too, the current animation is left alone, but the activating flag is still cleared.
            if (index == NO_SEQUENCE)
                index = AvSeqChooseIndex(m_model, 0, 0);
            if (index != NO_SEQUENCE)
                ModelPlaySequenceIndex(m_model, index, ActivationPlayFlags(flags, 4));
        }
        m_flags &= ~GADGET_FLAG_ACTIVATING;
    }

    // Queues a new launch trigger timed to the sequence's first event, with no projectile data
    // yet. QueueLaunch must add that before the trigger fires, since a launch trigger without an
    // action launches nothing.
    void Launch() {
        float time = 0;
        if (m_model) {
            uint32_t index = AvSeqChooseIndex(m_model, GADGET_SEQ_LAUNCH, 0);
            if (index == NO_SEQUENCE) {
                LogMsg(LOG_ERROR, "Gadget lacks launch animation");
                index = 0;
            }
            ModelPlaySequenceIndex(m_model, index, 4);
            time = FirstEventTime(m_model, index);
            if (time == std::numeric_limits<float>::infinity()) {
                LogMsg(LOG_ERROR, "Gadget launch animation lacks execute trigger");
                time = 0;
            }
        }
        QueueOwnTrigger(TRIGGER_TYPE_LAUNCH, time);
    }

    // Attaches the shot to a waiting launch trigger. If Launch was not called first, OwnTrigger
    // makes one with delay 0, and the projectile does not wait for the animation.
    void QueueLaunch(const AgentPosition& target, float flightTime, uint32_t effectId, uint32_t extra) {
        CTrigger* trigger = OwnTrigger(TRIGGER_TYPE_LAUNCH);
        if (!trigger)
            return;
        ActionChar* action = NewAction(ACTION_GADGET_LAUNCH);
        // Parameters are 32-bit words, so floats are stored by their bits, not converted: 1.5f is
        // kept as 0x3FC00000. LaunchProjectile reads the slots back by the same numbers, so both
        // must change together.
        action->param[0] = std::bit_cast<uint32_t>(flightTime);
        action->param[1] = effectId;
        action->param[2] = extra;
        action->param[3] = std::bit_cast<uint32_t>(target.x);
        action->param[4] = std::bit_cast<uint32_t>(target.y);
        action->param[5] = target.plane;
        trigger->m_actions.LinkTail(action);
    }

    // The callback joins the first waiting callback trigger, such as the one a launch queued for
    // its arrival time. With none waiting it gets a trigger with delay 0.
    void QueueCallback(void (*function)(), uint32_t value) {
        CTrigger* trigger = OwnTrigger(TRIGGER_TYPE_CALLBACK);
        // Returning before AvCharQueueBarrier matters: a barrier without a trigger would have
        // nothing here to release it.
        if (!trigger)
            return;
        ActionChar* action = NewAction(ACTION_GADGET_CALLBACK);
        action->proc = function;
        trigger->m_actions.LinkTail(action);
        AvCharQueueBarrier(function, value);
    }

    void SetTeamColor(uint32_t colorId) {
        const uint32_t blit = BlitOf();
        if (!blit)
            return;
        ColorBlit(blit, colorId);
    }

    void SetPartyCape(uint32_t partyKey) {
        const uint32_t party = MissionCliValidateTeam(partyKey) ? MissionCliFindPartyByKey(partyKey, 0) : 0;
        if (!party) {
            // The key comes from the server: a key of no party leaves the colours as they are.
            LogMsg(LOG_ERROR, "Gadget %u: no party of key %u", m_agent, partyKey);
            return;
        }
        // The party's number doubles as the colour id, both for the plain tint and for painting
        // the cape.
        const uint32_t colorId = MissionCliGetPartyNumber(party);
        // Only blit 2 can show a cape. A model without it gets the party colour through
        // SetTeamColor, which may still find blit 1.
        if (!m_model || !HasBlit(2)) {
            SetTeamColor(colorId);
            return;
        }
        ModelResetBlitTexture(m_model, 2);
        const uint32_t* cape = MissionCliGetPartyGuildCape(party);
        if (!cape) {
            ColorBlit(2, colorId);
            return;
        }
        HGrTexture texture = nullptr, geometry = nullptr;
        ModelGetTexture(m_model, 2, &texture, &geometry);
        if (texture) {
            CompositeTabard tabard;
            // The cape arrives as plain words and is copied into the record. The static_assert
            // near the top keeps the two sizes equal.
            std::memcpy(&tabard, cape, sizeof(tabard));
            CompositePaintTabardTexture(texture, 0, &tabard, colorId);
            GrTextureClose(texture);
        }
        if (geometry)
            GrTextureClose(geometry);
    }

    void SetUntargetable(bool on) {
        if (on) {
            m_flags |= GADGET_FLAG_UNTARGETABLE;
            // Drops any targeting the gadget has at this moment. Making it targetable again does
            // not bring it back.
            SetTargeted(false);
            SetSecondaryTarget(false);
        } else {
            m_flags &= ~GADGET_FLAG_UNTARGETABLE;
        }
    }

    uint32_t GadgetFlags() const { return m_gadgetFlags; }
    uint32_t GadgetId() const { return m_gadgetId; }
    // Counts only triggers in m_triggers, so the one PlayActivate creates is not linked there by
    // this class and is not included.
    uint32_t TriggerCount(int32_t type) const {
        uint32_t count = 0;
        for (CTrigger* t = m_triggers.Head(); t; t = m_triggers.Next(t))
            count += t->GetType() == type ? 1 : 0;
        return count;
    }
    uint32_t ActionCount() const {
        uint32_t count = 0;
        for (ActionChar* a = m_actions.Head(); a; a = m_actions.Next(a))
            ++count;
        return count;
    }

private:
    // ModelGetTexture hands out handles that must be closed even for a mere test. The caller must
    // have checked m_model first.
    bool HasBlit(uint32_t blit) const {
        HGrTexture texture = nullptr, geometry = nullptr;
        ModelGetTexture(m_model, blit, &texture, &geometry);
        const bool has = texture != nullptr;
        if (texture)
            GrTextureClose(texture);
        if (geometry)
            GrTextureClose(geometry);
        return has;
    }
    // Blit 2, else blit 1; 0 when the model has neither.
    uint32_t BlitOf() const {
        if (!m_model)
            return 0;
        return HasBlit(2) ? 2 : HasBlit(1) ? 1 : 0;
    }
    void ColorBlit(uint32_t blit, uint32_t colorId) {
        if (!BlitOf())
            return;
        // The reset comes before the tint, so a new colour does not build on the last one. Colour
        // 0 stops after it, which takes the tint off, and an unknown colour id likewise leaves the
        // texture untinted.
        ModelResetBlitTexture(m_model, blit);
        if (!colorId)
            return;
        const ConstColor* color = ConstColorGetInfo(colorId);
        HGrTexture texture = nullptr, geometry = nullptr;
        ModelGetTexture(m_model, blit, &texture, &geometry);
        if (texture && color)
            GrTextureAdjustColor(texture, color->f0, color->f1, color->f2, color->f3, color->f4);
        if (texture)
            GrTextureClose(texture);
        if (geometry)
            GrTextureClose(geometry);
    }

    CTrigger* QueueOwnTrigger(int32_t type, float delay) {
        CTrigger* trigger = AvTriggerCreate(type, delay, 0, nullptr, m_agent);
        // Linking the trigger here is what lets FlushActions, the destructor and OwnTrigger find
        // it.
        if (trigger)
            m_triggers.LinkTail(trigger);
        return trigger;
    }
    // Returns the first trigger of the type in link order, whatever delay it has left, and
    // otherwise queues one with delay 0.
    CTrigger* OwnTrigger(int32_t type) {
        for (CTrigger* t = m_triggers.Head(); t; t = m_triggers.Next(t))
            if (t->GetType() == type)
                return t;
        return QueueOwnTrigger(type, 0);
    }
    ActionChar* NewAction(int32_t code) {
        ActionChar* action = ActionCharAlloc();
        action->code = code;
        action->agent = m_agent;
        // This link makes the view responsible for the action. The caller links it to a trigger as
        // well, so freeing it has to take it off both lists.
        m_actions.LinkTail(action);
        return action;
    }
    static void FreeAction(ActionChar* action) { ActionCharFree(action); }
    void ClearActions() {
        while (ActionChar* action = m_actions.Head())
            FreeAction(action);
    }
    void LaunchProjectile(const ActionChar& action) {
        const float flightTime = std::bit_cast<float>(action.param[0]);
        // The effect id is the server's: one past the table launches nothing, yet the arrival still
        // comes and releases what waits on it.
        const ConstEffect* effect =
            action.param[1] < EFFECT_COUNT ? ConstEffectGet(action.param[1]) : nullptr;
        if (effect && effect->fileId) {
            Vec3 start;
            GetLinkPointOrCenter(GADGET_LAUNCH_LINK_KEY, &start);
            const float x = std::bit_cast<float>(action.param[3]), y = std::bit_cast<float>(action.param[4]);
            // The target holds only x, y and a plane, so the end height is looked up from the map
            // on that plane.
            const Vec3 end = {x, y, MapGetAltitude(PathPoint{x, y, action.param[5], nullptr}, 5.0f)};
            char16_t path[3];
            MakeArchiveFilePath(effect->fileId, path);
            AvProjCreate(path, start, end, flightTime, 0);
        }
        // Queues a fresh trigger instead of reusing one through OwnTrigger, so each launch keeps
        // its own arrival time.
        QueueOwnTrigger(TRIGGER_TYPE_CALLBACK, flightTime);
    }

    uint32_t m_gadgetId;
    uint32_t m_gadgetFlags = 0;
    TList<ActionChar> m_actions{&ActionChar::queueLink};
    TList<CTrigger> m_triggers{&CTrigger::m_ownerLink};
};

CGadget* GadgetView(AgentId agent) {
    // The cast is unchecked and relies on the manager's gadget lookup returning only views made by
    // the AvGadgetViewCreate hook. A null result stays null.
    return static_cast<CGadget*>(AvManagerFindGadget(agent));
}

}  // namespace IAgentView

using IAgentView::CGadget;
using IAgentView::GadgetView;

namespace {

// Server-driven calls name agents the server chose: one without a gadget view is logged and left.
CGadget* GadgetNeeded(AgentId agent, const char* function) {
    CGadget* view = GadgetView(agent);
    if (!view)
        LogMsg(LOG_ERROR, "%s: agent %u has no gadget view: ignored", function, agent);
    return view;
}

}  // namespace

void AvGadgetPlayActivate(AgentId agent, uint32_t playFlags) {
    if (CGadget* view = GadgetNeeded(agent, "AvGadgetPlayActivate"))
        view->PlayActivate(playFlags);
}
void AvGadgetPlayIdle(AgentId agent, uint32_t playFlags) {
    if (CGadget* view = GadgetNeeded(agent, "AvGadgetPlayIdle"))
        view->PlayIdle(playFlags);
}
void AvGadgetLaunch(AgentId agent) {
    // Launches and callbacks for an agent without a gadget view are dropped without a log line,
    // unlike the calls that go through GadgetNeeded.
    if (CGadget* view = GadgetView(agent))
        view->Launch();
}
void AvGadgetQueueLaunch(AgentId agent, const AgentPosition& target, float flightTime, uint32_t effectId,
                         uint32_t extra) {
    if (CGadget* view = GadgetView(agent))
        view->QueueLaunch(target, flightTime, effectId, extra);
}
void AvGadgetQueueCallback(AgentId agent, void (*function)(), uint32_t value) {
    if (CGadget* view = GadgetView(agent))
        view->QueueCallback(function, value);
}
void AvGadgetSetTeamColor(AgentId agent, uint32_t teamColorId) {
    if (CGadget* view = GadgetNeeded(agent, "AvGadgetSetTeamColor"))
        view->SetTeamColor(teamColorId);
}
void AvGadgetSetPartyCape(AgentId agent, uint32_t partyKey) {
    if (CGadget* view = GadgetNeeded(agent, "AvGadgetSetPartyCape"))
        view->SetPartyCape(partyKey);
}
void AvGadgetSetUntargetable(AgentId agent, uint32_t on) {
    if (CGadget* view = GadgetNeeded(agent, "AvGadgetSetUntargetable"))
        view->SetUntargetable(on != 0);
}
uint32_t AvGadgetGetFlags(AgentId agent) {
    CGadget* view = GadgetView(agent);
    if (!view)
        AssertFailed("ptr", __FILE__, __LINE__);
    // Returns the record's flags, not the view's state bits, and still gives 0 if the assertion
    // returns.
    return view ? view->GadgetFlags() : 0;
}

uint32_t AvGadgetTriggerCount(AgentId agent, int32_t type) {
    const CGadget* view = GadgetView(agent);
    return view ? view->TriggerCount(type) : 0;
}

uint32_t AvGadgetActionCount(AgentId agent) {
    const CGadget* view = GadgetView(agent);
    return view ? view->ActionCount() : 0;
}

// The table is static, so the returned pointer stays valid after the call. Its entries are matched
// by position and must follow the field order of GadgetCliHooks.
const GadgetCliHooks* AvGadgetGetClientHooks() {
    // The gadget client's calls in the view's terms: a state with bit 0 plays the activation, one
    // without it the idle (both with the state word's play bits), the activation message plays it
    // once, the team token names the party whose cape or colour the gadget wears, and bit 5 of the
    // state makes the gadget untargetable. A prop texture source's cape is painted as a gadget's
    // is. The gadget value means nothing to the view, and the props' texture sources are the map's
    // (the program's wiring sets them).
    static const GadgetCliHooks s_hooks = {
        AvGadgetCreate,
        [](AgentId agent) {
            // The client may name an agent that has no gadget view, so the destroy call is made
            // only when one is found.
            if (GadgetView(agent))
                AvGadgetDestroy(agent);
        },
        [](AgentId agent) { AvGadgetPlayActivate(agent, 0); },
        nullptr,
        AvGadgetSetPartyCape,
        AvGadgetPlayActivate,
        AvGadgetPlayIdle,
        AvGadgetSetUntargetable,
        nullptr,
        [](HGrTexture texture, uint32_t resolution, const uint32_t* cape, uint32_t number) {
            CompositeTabard tabard;
            // The cape is read without a null test, so the caller must pass a full set of cape
            // words.
            std::memcpy(&tabard, cape, sizeof(tabard));
            CompositePaintTabardTexture(texture, resolution, &tabard, number);
        },
    };
    return &s_hooks;
}

void AvGadgetSetViewHooks(AvHooks* hooks) {
    hooks->AvGadgetViewCreate = [](AgentId agent, uint32_t gadgetId) -> IAgentView::CAgent* {
        // The new view is handed over to the caller of the hook, and this code keeps no pointer to
        // it.
        return new CGadget(agent, gadgetId);
    };
    // The items waiting to drop out of a gadget go with the gadget views.
    hooks->AvGadgetShutdown = AvItemFreeGadgetDrops;
}
