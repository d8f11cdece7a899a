// Ghosts on written model files: the sequence and duration they take, their end through the
// fade-out, the recycling of records, the water-effect table and the follow step.
#include "Base/Rtl/Handle.h"
#include "Engine/Model/Model.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Testing/ModelFileWriter.h"

#include <cstring>
#include <limits>

using IAgentView::CGhost;

namespace {

float s_particleLife = 0;
uint32_t s_stops = 0;
float StopEmitters(HModel, bool) {
    ++s_stops;
    return s_particleLife;
}

class AvGhost : public AvTest::AvWorld {
protected:
    void SetUp() override {
        AvWorld::SetUp();
        ModelSetKeepUnused(0);
        AvTriggerReset();
        AvGhostSetStopEmittersProc(StopEmitters);
        s_particleLife = 0;
        s_stops = 0;
        m_file = Write();
    }
    void TearDown() override {
        AvGhostShutdown();
        AvTriggerShutdown();
        AvGhostSetStopEmittersProc(nullptr);
        for (HModel model : m_models)
            ModelClose(model);
        AvWorld::TearDown();
        ModelShutdown();
    }
    // Sequence 5 of 0.5 s at index 0, two of 7 of 2 s after it; link point 9 at (1, 2, 3) of the
    // model; the model itself hangs under key 9.
    std::u16string Write() {
        Testing::ModelFileWriter w;
        w.layered.push_back({});
        Testing::ModelGeosetDesc set;
        set.indices[0] = {0, 1, 2};
        set.indices[1] = set.indices[0];
        set.indices[2] = set.indices[0];
        set.modelFvf = 0x1;
        const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
        set.vertices.resize(sizeof positions);
        std::memcpy(set.vertices.data(), positions, sizeof positions);
        w.geosets = {set};
        w.linkPoints = {{9, {1, 2, 3}, 0, 0}};
        w.cylinders = {{0, 20, 40, 0}, {1, 5, 0, -30}};
        w.linkKey = 9;
        w.sequences = {{0, 5, 0, 50000}, {0, 7, 0, 200000}, {0, 7, 0, 200000}};
        const std::string path = m_dir.File("ghost.mdl");
        EXPECT_TRUE(w.WriteFile(path, 2));
        return Testing::Wide(path);
    }
    HModel Model() {
        m_models.push_back(ModelCreate(m_file.c_str(), Vec3{0, 0, 0}));
        EXPECT_EQ(ModelIsLoaded(m_models.back()), 1u);
        return m_models.back();
    }
    static uint32_t Live() {
        uint32_t live, retired, free;
        AvGhostCounts(&live, &retired, &free);
        return live;
    }
    // Ticks the trigger clock and updates the ghosts by elapsed.
    static void Frame(float elapsed) {
        AvTriggerTick(elapsed);
        TArray<HGrModel> list;
        AvGhostUpdateAll(elapsed, &list);
    }

    Testing::TempDir m_dir;
    std::u16string m_file;
    std::vector<HModel> m_models;
};

// Duration 0 takes the length of the sequence that plays: the id's first, or index 0 for an id
// the model lacks; +infinity never ends; a particle life of 0 ends the ghost at once.
TEST_F(AvGhost, TheDurationAndSequenceDecideTheEnd) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        uint32_t sequence;
        float duration;
        float endsAfter;  // inf: never
    } cases[] = {{7, 0, 2.0f}, {99, 0, 0.5f}, {5, 1.25f, 1.25f}, {7, inf, inf}};
    for (const Case& c : cases) {
        AvTriggerReset();
        const uint32_t stops = s_stops;
        CGhost* ghost = AvGhostCreate(Model(), c.sequence, c.duration, Vec3{0, 0, 0}, 0);
        ASSERT_EQ(Live(), 1u);
        Frame(c.endsAfter == inf ? 1000.0f : c.endsAfter - 0.01f);
        EXPECT_EQ(Live(), 1u) << c.sequence;
        Frame(0.02f);
        EXPECT_EQ(Live(), c.endsAfter == inf ? 1u : 0u) << c.sequence;
        if (c.endsAfter == inf) {
            EXPECT_EQ(s_stops, stops);
            AvGhostDestroy(ghost);
        }
        EXPECT_EQ(AvTriggerCount(), 0u);
    }
}

// With particles still alive the ghost fades (animate flag 0x10) and goes when they have died;
// destruction frees the actions waiting on its triggers. A record destroyed this frame is handed
// out again only after the next update.
TEST_F(AvGhost, TheFadeOutWaitsForTheParticlesAndRecordsAreReusedAfterAnUpdate) {
    s_particleLife = 0.3f;
    CGhost* ghost = AvGhostCreate(Model(), 5, 1.0f, Vec3{0, 0, 0}, 0);
    ghost->destroyStart = [](CGhost*) {};
    Frame(1.0f);
    EXPECT_EQ(s_stops, 1u);
    EXPECT_TRUE(ghost->flags & GHOST_FLAG_DESTROYING);
    ASSERT_FALSE(ghost->triggers.Empty());
    EXPECT_EQ(ghost->triggers.Head()->GetType(), IAgentView::TRIGGER_TYPE_GHOST_DESTROY_FINAL);
    ghost->triggers.Head()->m_actions.LinkTail(ActionCharAlloc());
    Frame(0.29f);
    EXPECT_EQ(Live(), 1u);
    Frame(0.02f);
    EXPECT_EQ(Live(), 0u);

    CGhost* a = AvGhostCreate(Model(), 5, 5.0f, Vec3{0, 0, 0}, 0);
    AvGhostDestroy(a);
    EXPECT_EQ(AvTriggerCount(), 0u);
    CGhost* b = AvGhostCreate(Model(), 5, 5.0f, Vec3{0, 0, 0}, 0);
    EXPECT_NE(a, b);
    Frame(0);
    CGhost* c = AvGhostCreate(Model(), 5, 5.0f, Vec3{0, 0, 0}, 0);
    EXPECT_TRUE(c == a || c == ghost);
}

// The water table: one entry per attached water ghost, found by agent, dropped (unordered) at
// destruction and when an end is queued.
TEST_F(AvGhost, WaterEffectsAreFoundByAgentUntilTheyEnd) {
    CGhost* g[3];
    for (AgentId agent = 1; agent <= 3; ++agent) {
        g[agent - 1] = AvGhostCreate(Model(), 5, std::numeric_limits<float>::infinity(), Vec3{0, 0, 0},
                                     GHOST_FLAG_WATER_EFFECT);
        AvGhostAttach(g[agent - 1], agent);
    }
    EXPECT_EQ(AvGhostFindWaterEffect(2), g[1]);
    AvGhostDestroy(g[0]);
    EXPECT_EQ(AvGhostFindWaterEffect(1), nullptr);
    EXPECT_EQ(AvGhostFindWaterEffect(3), g[2]);
    AvGhostEndAfter(g[2], 0);
    EXPECT_EQ(AvGhostFindWaterEffect(3), nullptr);
    EXPECT_EQ(AvGhostFindWaterEffect(2), g[1]);
    Frame(0);
    EXPECT_EQ(Live(), 1u);
    EXPECT_ASSERT(
        AvGhostCreate(Model(), 5, 1, Vec3{0, 0, 0}, GHOST_FLAG_WATER_EFFECT | GHOST_FLAG_CENTER_ON_BODY),
        "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
}

// Following: the attach point of the agent's drawn model, else its position (half its height up
// with the centre flag); water ghosts at the water level less 0.5; a facing of (0, 0) goes to
// the model as (1, 0, 0); without the view the ghost stays where it was.
TEST_F(AvGhost, FollowersTakeTheAttachPointOrThePosition) {
    Testing::CProbeView* view = View(5, 100, 200);
    AvUpdate(0.01f);
    const float height = view->PickHeight();

    CGhost* centred = AvGhostCreate(Model(), 5, 10, Vec3{0, 0, 0}, GHOST_FLAG_CENTER_ON_BODY);
    AvGhostAttach(centred, 5);
    CGhost* water = AvGhostCreate(Model(), 5, 10, Vec3{0, 0, 0}, GHOST_FLAG_WATER_EFFECT);
    AvGhostAttach(water, 5);
    AvGhostSetDirection(water, Vec2{0, 0});
    Frame(0.01f);
    EXPECT_EQ(centred->position.x, 100.0f);
    EXPECT_EQ(centred->position.y, 200.0f);
    EXPECT_EQ(centred->position.z, view->Position().z - height * 0.5f);
    EXPECT_EQ(water->position.z, MapGetWaterLevel() - 0.5f);
    Vec3 position, forward, up;
    Testing::ProbeModelPlacement(water->model, &position, &forward, &up);
    EXPECT_EQ(forward.x, view->Facing().x);

    CGhost* still = AvGhostCreate(Model(), 5, 10, Vec3{0, 0, 0}, 0);
    AvGhostSetDirection(still, Vec2{0, 0});
    Frame(0.01f);
    EXPECT_EQ(still->facing.x, 1.0f);
    Testing::ProbeModelPlacement(still->model, &position, &forward, &up);
    EXPECT_EQ(forward.x, 1.0f);
    EXPECT_EQ(forward.y, 0.0f);

    // With a drawn model the key's attach point is taken; a beam without a drawn target is placed
    // the same way.
    view->AttachModel(Model());
    view->SetFlags(AV_FLAG_MODEL_READY, true);
    AvGhostSetBeamTarget(centred, 6);
    Frame(0.01f);
    Vec3 point;
    ASSERT_EQ(AvGetLinkPoint(view->Model(), 9, &point), 1u);
    EXPECT_EQ(centred->position.x, point.x);
    EXPECT_EQ(centred->position.z, point.z);

    ASSERT_TRUE(Remove(5));
    const Vec3 last = centred->position;
    Frame(0.01f);
    EXPECT_EQ(centred->position.x, last.x);
    EXPECT_EQ(centred->position.z, last.z);
}

}  // namespace

namespace {

// The ghost callback knows its two end types; a sequence change does nothing and any other type
// is a programmer's error.
TEST_F(AvGhost, TheCallbackActsOnItsEndTypesOnly) {
    CGhost* ghost = AvGhostCreate(Model(), 5, 10.0f, Vec3{0, 0, 0}, 0);
    IAgentView::CTrigger* end = ghost->triggers.Head();
    ASSERT_NE(end, nullptr);
    end->m_type = IAgentView::TRIGGER_TYPE_SEQUENCE_CHANGE;
    AvTriggerFire(end);
    EXPECT_EQ(Live(), 1u);
    EXPECT_TRUE(ghost->triggers.Empty());
    AvGhostEndAfter(ghost, 1.0f);
    ghost->triggers.Head()->m_type = 5;
    EXPECT_ASSERT(AvTriggerFire(ghost->triggers.Head()),
                  "trigger->GetType() == TRIGGER_TYPE_GHOST_DESTROY_START || trigger->GetType() == "
                  "TRIGGER_TYPE_GHOST_DESTROY_FINAL || trigger->GetType() == TRIGGER_TYPE_SEQUENCE_CHANGE");
}

}  // namespace
