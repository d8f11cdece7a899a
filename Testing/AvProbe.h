// Stand-ins for the agent view's modules that are not built yet: a probe view that records what
// the manager asks of it and draws what the test gives it, and a hook table that records every
// call of the view layer's other modules as one line of text and makes probe views for the view
// classes. The recorder is installed for the object's lifetime.
#pragma once

#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvView.h"

#include <functional>
#include <string>
#include <vector>

namespace Testing {

class CProbeView : public IAgentView::CAgent {
public:
    CProbeView(AgentId agent, uint32_t viewType, std::vector<std::string>* log = nullptr);
    ~CProbeView() override;

    void GetNameInfo(AvNameInfo* name, AvNameInfo* title) override;
    void Update(float elapsed) override;
    void FlushActions() override;
    int Render(int culled, float elapsed, TArray<HGrModel>* list) override;

    // Lines "update 5", "flush 5", "render 5 culled=0", "delete 5" go to the log when one is given.
    std::vector<std::string>* log;
    // Appended by every Render (the view keeps its own handles; the manager duplicates them).
    std::vector<HGrModel> models;
    // Runs inside Update after the base update (to remove or add views from there).
    std::function<void(CProbeView*)> onUpdate;
    // What GetNameInfo answers.
    AvNameInfo name = {};
    AvNameInfo title = {};
    // The culled argument of the last Render.
    int lastCulled = -1;
    uint32_t renders = 0;
    // Moved by every Render when not zero (to see whether the caller kept its own).
    Vec3 moveViewTransform = {0, 0, 0};

    using CAgent::FloatAllowed;
    using CAgent::TurnStep;
};

// The model's placement as the last ModelSetPosition left it.
void ProbeModelPlacement(HModel model, Vec3* position, Vec3* forward, Vec3* up);

class CAvHookRecorder {
public:
    CAvHookRecorder();
    ~CAvHookRecorder();
    CAvHookRecorder(const CAvHookRecorder&) = delete;
    CAvHookRecorder& operator=(const CAvHookRecorder&) = delete;

    // Every call in order: its name, then its arguments ("AvTriggerTick 0.25", "AvShadowRank 7").
    std::vector<std::string> calls;
    std::vector<std::string> Take();
    // The lines of the probe views made through the view-class hooks.
    std::vector<std::string> viewLog;
    // Answers.
    bool congested = false;
    uint32_t streakResult = 0;
    uint32_t shadowSetting = 0;
    AgentId cycleAnswer = 0;
    // Made by the view-class hooks (null: no view), else a probe view of the class's type.
    std::function<IAgentView::CAgent*(AgentId agent, uint32_t viewType)> makeView;

private:
    AvHooks m_previous;
};

}  // namespace Testing
