/*
 * Replaces the agent view hooks with functions that log a text line per call and, where a result
 * is due, mostly return what a test has set on the recorder. The hooks capture nothing, so they
 * reach the live recorder through one static pointer, set by its constructor and cleared by its
 * destructor. The create hooks hand out probe views by default, which log their own updates,
 * flushes, renders and deletion to a separate list.
 */
#include "Testing/AvProbe.h"

#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelInt.h"

#include <sstream>

namespace Testing {

namespace {

// Null outside a recorder's lifetime; Note then drops its line and MakeView returns null. There is
// one slot, so two recorders must not overlap.
CAvHookRecorder* s_recorder = nullptr;

// Stream formatting keeps the lines short: 0.5f gives "0.5", where std::to_string would give
// "0.500000".
std::string Num(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

void Note(const std::string& line) {
    if (s_recorder)
        s_recorder->calls.push_back(line);
}

// The test's own factory wins, even when it returns null. A default view logs into the recorder's
// viewLog and nothing here keeps a pointer to it, so whoever receives it must delete it before the
// recorder goes.
IAgentView::CAgent* MakeView(AgentId agent, uint32_t viewType) {
    if (!s_recorder)
        return nullptr;
    if (s_recorder->makeView)
        return s_recorder->makeView(agent, viewType);
    return new CProbeView(agent, viewType, &s_recorder->viewLog);
}

// #name turns the hook's own name into the log text, so field and line cannot drift apart.
#define AV_RECORD0(name) hooks.name = [] { Note(#name); }
// AvDecalUpdate called with 0.5 logs "AvDecalUpdate 0.5".
#define AV_RECORD_F(name) hooks.name = [](float elapsed) { Note(std::string(#name " ") + Num(elapsed)); }
// The count logged is that of the list on entry; nothing is added to it.
#define AV_RECORD_FL(name)                                                                 \
    hooks.name = [](float elapsed, TArray<HGrModel>* list) {                               \
        Note(std::string(#name " ") + Num(elapsed) + " " + std::to_string(list->Count())); \
    }
// Answers with the agent the test put in cycleAnswer, or 0 without a recorder.
#define AV_RECORD_CYCLE(name)                                \
    hooks.name = [](uint32_t mask) -> AgentId {              \
        Note(std::string(#name " ") + std::to_string(mask)); \
        return s_recorder ? s_recorder->cycleAnswer : 0;     \
    }

}  // namespace

CProbeView::CProbeView(AgentId agent, uint32_t viewType, std::vector<std::string>* log)
    : CAgent(agent, viewType), log(log) {}

// Runs before the base part is destroyed, so Agent() still works here.
CProbeView::~CProbeView() {
    if (log)
        log->push_back("delete " + std::to_string(Agent()));
}

void CProbeView::GetNameInfo(AvNameInfo* nameOut, AvNameInfo* titleOut) {
    if (nameOut)
        *nameOut = name;
    if (titleOut)
        *titleOut = title;
}

// The base update and the log line come first, so onUpdate runs with both already done.
void CProbeView::Update(float elapsed) {
    CAgent::Update(elapsed);
    if (log)
        log->push_back("update " + std::to_string(Agent()));
    if (onUpdate)
        onUpdate(this);
}

void CProbeView::FlushActions() {
    if (log)
        log->push_back("flush " + std::to_string(Agent()));
}

// Culled calls are counted and logged too, and still shift the view transform, since the early
// return comes after that. They never touch list. The result is 1 only when models were added.
int CProbeView::Render(int culled, float, TArray<HGrModel>* list) {
    ++renders;
    lastCulled = culled;
    if (moveViewTransform.x != 0 || moveViewTransform.y != 0 || moveViewTransform.z != 0)
        GrTransformTranslate(GR_TRANSFORM_VIEW, &moveViewTransform);
    if (log)
        log->push_back("render " + std::to_string(Agent()) + " culled=" + std::to_string(culled));
    if (culled)
        return 0;
    for (HGrModel model : models)
        list->Add(model);
    return models.empty() ? 0 : 1;
}

void ProbeModelPlacement(HModel model, Vec3* position, Vec3* forward, Vec3* up) {
    // The handle must name a live model, as its fields are read straight away.
    const CModel* m = ModelFromHandle(model);
    *position = m->m_position;
    *forward = m->m_forward;
    *up = m->m_up;
}

// m_previous takes the hooks in force before this object installs its own. s_recorder is set ahead
// of AvSetHooks, so the first hook call already finds it.
CAvHookRecorder::CAvHookRecorder() : m_previous(AvGetHooks()) {
    s_recorder = this;
    AvHooks hooks = {};
    AV_RECORD0(AvDecalInit);
    AV_RECORD0(AvFootprintInit);
    AV_RECORD0(AvShadowInit);
    AV_RECORD0(AvCharInit);
    AV_RECORD0(AvSelectInit);
    AV_RECORD0(AvSoundInit);
    AV_RECORD0(AvMusicInit);
    AV_RECORD0(AvTriggerReset);
    AV_RECORD0(AvGhostShutdown);
    AV_RECORD0(AvStreakShutdown);
    AV_RECORD0(AvProjShutdown);
    AV_RECORD0(AvMusicShutdown);
    AV_RECORD0(AvSoundShutdown);
    AV_RECORD0(AvTriggerShutdown);
    AV_RECORD0(AvSelectShutdown);
    AV_RECORD0(AvFlagShutdown);
    AV_RECORD0(AvItemShutdown);
    AV_RECORD0(AvCharShutdown);
    AV_RECORD0(MannequinShutdown);
    AV_RECORD0(AvCharAnimShutdown);
    AV_RECORD0(AvGadgetShutdown);
    AV_RECORD0(AvShadowShutdown);
    AV_RECORD0(AvFootprintShutdown);
    AV_RECORD0(AvDecalShutdown);
    AV_RECORD0(ActionEffectPoolsDestroy);
    AV_RECORD0(AvGhostStartPending);
    AV_RECORD_F(AvDecalUpdate);
    AV_RECORD_F(AvMusicUpdate);
    AV_RECORD_F(AvTriggerTick);
    AV_RECORD_F(AvSelectUpdate);
    AV_RECORD0(AvShadowFinishTransitions);
    AV_RECORD_F(AvCharDataUpdate);
    hooks.AvActionQueueCongested = [] {
        Note("AvActionQueueCongested");
        return s_recorder && s_recorder->congested;
    };
    AV_RECORD0(AvFlushAgentlessActions);
    AV_RECORD_F(CompositeUpdateAll);
    hooks.AvShadowRank = [](AgentId agent) { Note("AvShadowRank " + std::to_string(agent)); };
    hooks.AvFootprintCollect = [](TArray<HGrModel>* list) {
        Note("AvFootprintCollect " + std::to_string(list->Count()));
    };
    AV_RECORD_FL(AvGhostUpdateAll);
    AV_RECORD_FL(AvProjUpdateAll);
    hooks.AvStreakUpdateAll = [](float elapsed, TArray<HGrModel>* list) -> uint32_t {
        Note("AvStreakUpdateAll " + Num(elapsed) + " " + std::to_string(list->Count()));
        return s_recorder ? s_recorder->streakResult : 0;
    };
    AV_RECORD_F(AvCharAdvanceClock);
    hooks.MannequinRenderAll = [](float elapsed, const Vec3&, TArray<HGrModel>* list) {
        Note("MannequinRenderAll " + Num(elapsed) + " " + std::to_string(list->Count()));
    };
    // Does real work besides logging: it takes the view out of whatever list its select link is
    // on.
    hooks.AvCycleForget = [](IAgentView::CAgent* view) {
        Note("AvCycleForget " + std::to_string(view->Agent()));
        view->m_selectLink.Unlink();
    };
    AV_RECORD0(AvCycleReset);
    hooks.AvSelectAgentCreated = [](AgentId agent) { Note("AvSelectAgentCreated " + std::to_string(agent)); };
    hooks.AvSelectAgentRemoved = [](AgentId agent, uint32_t type) {
        Note("AvSelectAgentRemoved " + std::to_string(agent) + " " + std::to_string(type));
    };
    hooks.AvSelectSuspend = [](uint32_t on) { Note("AvSelectSuspend " + std::to_string(on)); };
    // Always answers null, so code running under the recorder gets no overlay from this hook.
    hooks.AvSelectCreateArt = [](float radius, uint32_t art) -> HMapOverlay {
        Note("AvSelectCreateArt " + Num(radius) + " " + std::to_string(art));
        return nullptr;
    };
    hooks.AvSelectSetManualTarget = [](AgentId agent) {
        Note("AvSelectSetManualTarget " + std::to_string(agent));
    };
    hooks.AvSelectSetHover = [](AgentId agent) { Note("AvSelectSetHover " + std::to_string(agent)); };
    AV_RECORD_CYCLE(AvCycleNearest);
    AV_RECORD_CYCLE(AvCycleNext);
    AV_RECORD_CYCLE(AvCyclePrevious);
    AV_RECORD_CYCLE(AvCycleRight);
    AV_RECORD_CYCLE(AvCycleLeft);
    // The line is noted before the view is made, so it precedes whatever makeView logs. Agent 5,
    // class 2, relation 1 and player 0 read "AvCharViewCreate 5 2 1 0".
    hooks.AvCharViewCreate = [](AgentId agent, uint32_t classId, uint32_t relation,
                                uint32_t playerId) -> IAgentView::CAgent* {
        Note("AvCharViewCreate " + std::to_string(agent) + " " + std::to_string(classId) + " " +
             std::to_string(relation) + " " + std::to_string(playerId));
        return MakeView(agent, AV_VIEW_CHAR);
    };
    hooks.AvGadgetViewCreate = [](AgentId agent, uint32_t gadgetId) -> IAgentView::CAgent* {
        Note("AvGadgetViewCreate " + std::to_string(agent) + " " + std::to_string(gadgetId));
        return MakeView(agent, AV_VIEW_GADGET);
    };
    hooks.AvItemViewCreate = [](AgentId agent, uint32_t itemId) -> IAgentView::CAgent* {
        Note("AvItemViewCreate " + std::to_string(agent) + " " + std::to_string(itemId));
        return MakeView(agent, AV_VIEW_ITEM);
    };
    hooks.AvCharSetFollowed = [](IAgentView::CAgent* view, uint32_t on) {
        Note("AvCharSetFollowed " + std::to_string(view->Agent()) + " " + std::to_string(on));
    };
    hooks.AvItemViewAgentChanged = [](IAgentView::CAgent* view) {
        Note("AvItemViewAgentChanged " + std::to_string(view->Agent()));
    };
    hooks.AvCharCinematicEnded = [](IAgentView::CAgent* view) {
        Note("AvCharCinematicEnded " + std::to_string(view->Agent()));
    };
    hooks.AvCharQueueEquip = [](IAgentView::CAgent* view, uint32_t prop, uint32_t item) {
        Note("AvCharQueueEquip " + std::to_string(view->Agent()) + " " + std::to_string(prop) + " " +
             std::to_string(item));
    };
    hooks.AvShadowGetSetting = []() -> uint32_t {
        Note("AvShadowGetSetting");
        return s_recorder ? s_recorder->shadowSetting : 0;
    };
    // The setting lives in the recorder, so after a set of 2 the get hook answers 2; a test can
    // also preset it.
    hooks.AvShadowSetSetting = [](uint32_t setting) {
        Note("AvShadowSetSetting " + std::to_string(setting));
        if (s_recorder)
            s_recorder->shadowSetting = setting;
    };
    AvSetHooks(&hooks);
}

// The old hooks go back first; clearing the pointer earlier would leave these hooks installed with
// no recorder to log to.
CAvHookRecorder::~CAvHookRecorder() {
    AvSetHooks(&m_previous);
    s_recorder = nullptr;
}

// Swapping empties calls, so each Take returns just the lines since the last one. The views' own
// log is not touched.
std::vector<std::string> CAvHookRecorder::Take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
}

}  // namespace Testing
