// The agent view's test world: a fresh property context with the default map over recorded map
// layers, an agent world fed with the server's add records, the view layer started over the
// recording hook table, probe views, a frame that hears the interface messages and a log capture.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/AvProbe.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/FakeMapLayers.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

// The mission client's row handler for the map-info message {player id, map id, map kind,
// district, language, observe}: how the tests give the mission client a player id and a map.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace AvTest {

using Lines = std::vector<std::string>;
using Testing::CProbeView;

// The agents of these tests are of a kind no client claims.
constexpr uint32_t TEST_DEF = 8;

inline uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

inline bool AgentMsg(const std::vector<uint32_t>& record) {
    return AgentRecvRecord(record.data(), uint32_t(record.size() * 4));
}
// The server's add message of an agent standing at (x, y) on a plane with a facing.
inline bool AddAgent(AgentId id, float x, float y, uint32_t plane = 0, float fx = 1, float fy = 0) {
    const uint32_t inf = Bits(std::numeric_limits<float>::infinity());
    return AgentMsg({32,      id,        0,          TEST_DEF, AGENT_FLAG_SOLID,
                     Bits(x), Bits(y),   plane,      Bits(fx), Bits(fy),
                     1,       Bits(200), Bits(1.0f), Bits(10), 0,
                     Bits(0), 0,         0,          0,        0,
                     Bits(0), Bits(0),   inf,        inf,      0,
                     0,       inf,       inf,        0});
}
// The agent world of the tests: agents of TEST_DEF on the default map's square.
inline void AgentWorldSetUp() {
    AgentRegisterDef(TEST_DEF, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3],
                                  uint32_t[2]) { *func = [](const AgentNotification*) {}; });
    const float rect[4] = {-3072, -3072, 3072, 3072};
    AgentSetWorldRect(rect);
    EXPECT_TRUE(AgentMsg({31, 1000}));
}

// A handle of no particular kind, standing for a graphics model the manager only duplicates and
// closes.
class CTestObject : public CHandleObject {};
inline HGrModel TestModel() {
    return reinterpret_cast<HGrModel>(HandleCreate(new CTestObject, "test", 0, nullptr, nullptr));
}
inline int32_t Refs(HGrModel model) {
    return HandleGetObject(reinterpret_cast<HandleRec*>(model), 0)->m_refCount.load();
}

class AvWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        AgentWorldSetUp();
        AvInit();
        initCalls = hooks.Take();
        layers.calls.clear();
    }
    void TearDown() override {
        if (AvManagerIsRunning())
            AvShutdown();
        for (HGrModel model : m_models)
            HandleClose(reinterpret_cast<HandleRec*>(model));
        if (MapIsCreated())
            MapClose();
    }

    static bool Msg(const std::vector<uint32_t>& record) { return AgentMsg(record); }
    static bool Add(AgentId id, float x, float y, uint32_t plane = 0, float fx = 1, float fy = 0) {
        return AddAgent(id, x, y, plane, fx, fy);
    }
    static bool Remove(AgentId id) { return Msg({33, id}); }
    // A probe view of an agent added at (x, y), handed to the manager.
    CProbeView* View(AgentId id, float x, float y, uint32_t type = AV_VIEW_CHAR) {
        EXPECT_TRUE(Add(id, x, y));
        CProbeView* view = new CProbeView(id, type, &viewLog);
        AvManagerAdd(view);
        return view;
    }
    HGrModel Model() {
        m_models.push_back(TestModel());
        return m_models.back();
    }
    static void MissionMap(uint32_t playerId, uint32_t kind = MISSION_MAP_GAME) {
        const uint32_t record[] = {409, playerId, 100, kind, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
    }

    Testing::PropScope props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    Testing::FakeMapLayers layers;
    Testing::CAvHookRecorder hooks;
    Testing::LogCapture log;
    Testing::CFrameMsgSink sink;
    Lines initCalls;
    Lines viewLog;

private:
    std::vector<HGrModel> m_models;
};

}  // namespace AvTest
