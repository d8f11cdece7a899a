// One agent standing on the built-in flat map, of a kind no client claims, seen through a probe
// view: what the controls' tests of an agent's item or label stand on.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Testing/AgentScript.h"
#include "Testing/AvProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace GmCtlTesting {

// Loads the flat map, adds the agent of kind def and starts the agent views with a probe of
// viewKind over it; a step that fails is added as a fatal failure of the calling test.
inline void StandOnFlatMap(AgentId agent, uint32_t def, uint32_t viewKind) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    AgentRegisterDef(def, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3],
                             uint32_t[2]) { *func = [](const AgentNotification*) {}; });
    const float world[4] = {-3072, -3072, 3072, 3072};
    AgentSetWorldRect(world);
    const uint32_t clock[2] = {31, 1000};
    ASSERT_TRUE(AgentRecvRecord(clock, sizeof(clock)));
    const std::vector<uint32_t> add = Testing::AgentAddRecord(agent, 0, def, 0, 0, 200, 0);
    ASSERT_TRUE(AgentRecvRecord(add.data(), uint32_t(add.size() * 4)));
    AvInit();
    AvManagerAdd(new Testing::CProbeView(agent, viewKind));
}

}  // namespace GmCtlTesting
