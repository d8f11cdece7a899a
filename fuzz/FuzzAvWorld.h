// The agent view's world of the fuzz targets: a fresh property context with preferences, the
// default map over recorded map layers, an agent world of one agent kind no client claims, and
// the view layer started with the caller's hook table and a character view whose models are the
// empty fixture model and who holds nothing. Everything goes down again in reverse at the end of
// the object's life.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvProj.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/Pref/Pref.h"
#include "Testing/FakeMapLayers.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace FuzzAv {

constexpr uint32_t FUZZ_AV_DEF = 8;

inline uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The server's add message of an agent standing at (x, y).
inline bool AddAgent(AgentId id, float x, float y) {
    const uint32_t inf = Bits(INFINITY);
    const uint32_t msg[] = {32,
                            id,
                            0,
                            FUZZ_AV_DEF,
                            AGENT_FLAG_SOLID,
                            Bits(x),
                            Bits(y),
                            0,
                            Bits(1),
                            0,
                            1,
                            Bits(200),
                            Bits(1.0f),
                            Bits(10),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            inf,
                            inf,
                            0,
                            0,
                            inf,
                            inf,
                            0};
    return AgentRecvRecord(msg, sizeof msg);
}

class CWorld {
public:
    explicit CWorld(const AvHooks* hooks) {
        FuzzCheck(MapLoad(u"(null)", 0, nullptr, nullptr));
        AgentRegisterDef(FUZZ_AV_DEF, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3],
                                         uint32_t[2]) { *func = [](const AgentNotification*) {}; });
        const float rect[4] = {-3072, -3072, 3072, 3072};
        AgentSetWorldRect(rect);
        const uint32_t start[] = {31, 1000};
        AgentRecvRecord(start, sizeof start);
        AvSetHooks(hooks);
        IAgentView::AvCharHooks charHooks = {};
        AvCharPlaySetHooks(&charHooks);
        // The model builder reads the character client's records, which this world has none of:
        // the characters get the empty fixture model and hold nothing.
        charHooks.BuildModel = IAgentView::AvCharBuildFixtureModel;
        charHooks.SetHeldItems = [](IAgentView::CChar*, uint32_t, uint32_t) {};
        charHooks.RebuildModel = [](IAgentView::CChar*) {};
        charHooks.RefreshTabard = [](IAgentView::CChar*) {};
        IAgentView::AvCharSetHooks(&charHooks);
        AvTriggerReset();
        AvInit();
        AvCharInit();
    }
    ~CWorld() {
        AvShutdown();
        AvGhostShutdown();
        AvProjShutdown();
        AvTriggerShutdown();
        AvCharShutdown();
        ActionEffectPoolsDestroy();
        AvCharPendingShutdown();
        AvCharAnimShutdown();
        ModelShutdown();
        IAgentView::AvCharSetHooks(nullptr);
        AvSetHooks(nullptr);
        if (MapIsCreated())
            MapClose();
    }
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

private:
    struct Context {
        Context() {
            context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
            PropContextSet(context);
            TimeContextSet(0x01D0000000000000ull, 1000);
            PrefLoad();
        }
        ~Context() {
            PrefDestroy();
            PropContextSet(nullptr);
            PropContextDestroy(context);
        }
        PropContext* context;
    };
    Context m_context;
    Testing::FakeMapLayers m_layers;
};

}  // namespace FuzzAv
