// The view layer as the program wires it: the world's registrations of the program's start-up, the
// layer started over the default map and its recorded map layers, the composites reading a test's
// game state. Character, gadget and item views are the real ones, made the way the game-state
// clients make them when the server reports an agent; a test looks at what a player sees of them
// (the target, the camera's focus, the marks, the views themselves), not at which neighbour the
// layer called.
#pragma once

#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvDecal.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/AvShadow.h"
#include "Game/AgentView/AvStreak.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Game/Composite/Composite.h"
#include "Testing/CompositeFake.h"
#include "Testing/ProgramWiring.h"

namespace AvTest {

// The class every character of these tests wears: its model file is not in the archive, so the
// view waits for it without drawing.
constexpr uint32_t WIRED_CLASS = 1;
constexpr uint32_t WIRED_CLASS_MODEL = 0x7125;

class AvWiredWorld : public ::testing::Test {
protected:
    void SetUp() override {
        prefs.Up();
        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        AgentWorldSetUp();
        state.classes[WIRED_CLASS].value0 = WIRED_CLASS_MODEL;
        AvInit();
    }
    void TearDown() override {
        if (AvManagerIsRunning())
            AvShutdown();
        for (HGrModel model : m_models)
            HandleClose(reinterpret_cast<HandleRec*>(model));
        CompositeShutdown();
        if (MapIsCreated())
            MapClose();
        prefs.Down();
    }

    // A character standing at (x, y), its view made as the character client makes it when the server
    // reports the agent (a player's character when a player id is given).
    IAgentView::CChar* Char(AgentId id, float x, float y, uint32_t playerId = 0) {
        EXPECT_TRUE(AddAgent(id, x, y));
        EXPECT_TRUE(CharCliRecvAgentColourScale(id, 100u << 24));
        if (playerId)
            AvCharCreatePlayer(id, WIRED_CLASS, playerId);
        else
            AvCharCreate(id, WIRED_CLASS);
        auto* view = dynamic_cast<IAgentView::CChar*>(ManagerFindAgent(id));
        EXPECT_NE(view, nullptr) << "no character view of agent " << id;
        return view;
    }
    // A view that records what the manager asks of it and draws what the test gives it. By default
    // of the gadgets' kind, which no neighbour of the layer reads back as its own class; one of the
    // characters' kind serves only a test that renders, follows and updates none of them.
    CProbeView* Probe(AgentId id, float x, float y, uint32_t type = AV_VIEW_GADGET) {
        EXPECT_TRUE(AddAgent(id, x, y));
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
    std::vector<uint32_t> HeardWords(uint32_t id) {
        std::vector<uint32_t> words;
        for (const Testing::FrameMsgHeard& h : sink.Heard())
            if (h.id == id)
                words.insert(words.end(), h.words.begin(), h.words.end());
        return words;
    }

    Testing::PropScope props;
    PrefScope prefs;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } time;
    Testing::FakeMapLayers layers;
    Testing::LogCapture log;
    Testing::CFrameMsgSink sink;
    Testing::CompositeState state;
    Testing::CProgramWorldWiring wiring;
    Lines viewLog;

private:
    std::vector<HGrModel> m_models;
};

}  // namespace AvTest
