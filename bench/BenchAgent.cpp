// A tick of 1,000 moving solid agents in the agent model against a Detour crowd update of 1,000
// agents on a flat navigation mesh, in one process; prints ours / peer.
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgentInt.h"
#include "bench/BenchRatio.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t AGENTS = 1000;
constexpr float SIZE = 16000.0f;
constexpr uint32_t TICK_MS = 16;
// 400 ticks of 16 ms are 6.4 seconds. At the Detour agents' top speed of 200 that is 1,280 units
// at most, a small part of the 16,000 side, so the crowd is still moving when new targets come.
constexpr uint32_t RETARGET_TICKS = 400;

// Empty, so that the timing holds the model's work and not a handler's.
void BenchNotified(const AgentNotification*) {}

void BenchFactory(AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3], uint32_t[2]) {
    *func = &BenchNotified;
}

// Records are arrays of 32-bit words, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000.
uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// 1,000 solid agents of two kinds on a grid, each sent to a random point.
class CAgentWorld {
public:
    CAgentWorld() : m_prop(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
        PropContextSet(m_prop);
        AgentRegisterDef(1, &BenchFactory);
        AgentRegisterDef(2, &BenchFactory);
        const float rect[4] = {0, 0, SIZE, SIZE};
        AgentSetWorldRect(rect);
        const uint32_t setTime[2] = {31, 1000};
        AgentRecvRecord(setTime, sizeof(setTime));
        const float inf = INFINITY;
        for (uint32_t i = 0; i < AGENTS; ++i) {
            // 32 agents to a row, 490 apart, from 250 to 15,440 on both axes. The last row holds
            // only 8. The Detour crowd starts on the same grid.
            const float x = 250.0f + float(i % 32) * 490.0f, y = 250.0f + float(i / 32) * 490.0f;
            // Ids run from 1, as Retarget expects, and 1 + i % 2 alternates between the two
            // definitions registered above.
            const uint32_t add[] = {32,      i + 1,    0,         1 + i % 2, 1,         Bits(x),
                                    Bits(y), 0,        Bits(1),   Bits(0),   1,         Bits(200),
                                    Bits(1), Bits(15), i % 7,     Bits(10),  0,         0,
                                    0,       0,        Bits(0),   Bits(0),   Bits(inf), Bits(inf),
                                    0,       0,        Bits(inf), Bits(inf), 0};
            AgentRecvRecord(add, sizeof(add));
        }
        Retarget();
    }
    // The agents are cleared while the context is still current, and the context is unset before
    // it is destroyed so that no dangling pointer stays current.
    ~CAgentWorld() {
        AgentClear(1);
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }
    void Retarget() {
        std::uniform_real_distribution<float> coord(100, SIZE - 100);
        // Two draws per agent, x first. The Detour world draws in the same order from the same
        // seed, so agent n gets the same target on both sides.
        for (AgentId id = 1; id <= AGENTS; ++id)
            AgentMoveTo(id, AgentPosition{coord(m_rng), coord(m_rng), 0, 0}, 1.0f, 1, 0);
    }
    void Tick() {
        // The constructor sends the agents out the first time; the next targets come on tick 400.
        if (++m_ticks % RETARGET_TICKS == 0)
            Retarget();
        AgentContextGet()->Tick(TICK_MS, false);
    }

private:
    PropContext* m_prop;
    std::mt19937 m_rng{77};
    uint32_t m_ticks = 0;
};

// The same crowd in Detour: one square polygon as the mesh (y up), agents of radius 15.
class CDetourWorld {
public:
    CDetourWorld() {
        const float cs = 0.5f;
        // Mesh vertices are 16-bit cell counts: 16,000 / 0.5 = 32,000, which fits. A much smaller
        // cell size would overflow.
        const unsigned short last = (unsigned short)(SIZE / cs);
        const unsigned short verts[] = {0, 0, 0, 0, 0, last, last, 0, last, last, 0, 0};
        // The first four entries are vertex indices, the last four the neighbours across each
        // edge; 0xFFFF means none, so every edge is a border.
        const unsigned short polys[] = {0, 1, 2, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        const unsigned char areas[] = {0};
        // The default query filter only accepts polygons with at least one flag bit set; with 0 no
        // target would be found.
        const unsigned short flags[] = {1};
        dtNavMeshCreateParams params = {};
        params.verts = verts;
        params.vertCount = 4;
        params.polys = polys;
        params.polyAreas = areas;
        params.polyFlags = flags;
        params.polyCount = 1;
        params.nvp = 4;
        params.walkableHeight = 2;
        params.walkableRadius = 15;
        params.walkableClimb = 1;
        params.bmin[0] = params.bmin[1] = params.bmin[2] = 0;
        params.bmax[0] = SIZE;
        params.bmax[1] = 1;
        params.bmax[2] = SIZE;
        params.cs = cs;
        params.ch = 0.5f;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int bytes = 0;
        dtCreateNavMeshData(&params, &data, &bytes);
        m_mesh = dtAllocNavMesh();
        // The flag hands the buffer to the mesh, which frees it when it is itself freed, so it is
        // not released here.
        m_mesh->init(data, bytes, DT_TILE_FREE_DATA);
        m_query = dtAllocNavMeshQuery();
        m_query->init(m_mesh, 64);
        m_crowd = dtAllocCrowd();
        m_crowd->init(int(AGENTS), 15.0f, m_mesh);
        dtCrowdAgentParams ap = {};
        ap.radius = 15;
        ap.height = 2;
        ap.maxAcceleration = 1000;
        ap.maxSpeed = 200;
        // 180 units, less than the grid's spacing of 490, so agents start without neighbours and
        // meet them only as they move.
        ap.collisionQueryRange = 15 * 12;
        ap.pathOptimizationRange = 15 * 30;
        ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OBSTACLE_AVOIDANCE;
        ap.separationWeight = 2;
        for (uint32_t i = 0; i < AGENTS; ++i) {
            const float pos[3] = {250.0f + float(i % 32) * 490.0f, 0, 250.0f + float(i / 32) * 490.0f};
            // Slots are filled from 0 upwards, which lets Retarget address the agents by plain
            // index.
            m_crowd->addAgent(pos, &ap);
        }
        Retarget();
    }
    // The crowd and the query both use the mesh, so it goes last.
    ~CDetourWorld() {
        dtFreeCrowd(m_crowd);
        dtFreeNavMeshQuery(m_query);
        dtFreeNavMesh(m_mesh);
    }
    void Retarget() {
        std::uniform_real_distribution<float> coord(100, SIZE - 100);
        // A small search box is enough, as every target lies on the flat mesh at least 100 units
        // from its border.
        const float extents[3] = {2, 4, 2};
        dtQueryFilter filter;
        for (int i = 0; i < int(AGENTS); ++i) {
            const float point[3] = {coord(m_rng), 0, coord(m_rng)};
            dtPolyRef ref = 0;
            float nearest[3];
            m_query->findNearestPoly(point, extents, &filter, &ref, nearest);
            m_crowd->requestMoveTarget(i, ref, nearest);
        }
    }
    void Tick() {
        if (++m_ticks % RETARGET_TICKS == 0)
            Retarget();
        // Detour takes seconds: 16 ms is 0.016.
        m_crowd->update(TICK_MS * 0.001f, nullptr);
    }

private:
    dtNavMesh* m_mesh = nullptr;
    dtNavMeshQuery* m_query = nullptr;
    dtCrowd* m_crowd = nullptr;
    std::mt19937 m_rng{77};
    uint32_t m_ticks = 0;
};

void CrowdTick_Ours(benchmark::State& state) {
    // Built before the timed loop, so setup is not measured. Ticks continue from one iteration to
    // the next, and the periodic retargeting is part of the measured time.
    CAgentWorld world;
    for (auto _ : state)
        world.Tick();
}
BENCHMARK(CrowdTick_Ours)->Unit(benchmark::kMicrosecond);

void CrowdTick_Peer(benchmark::State& state) {
    CDetourWorld world;
    for (auto _ : state)
        world.Tick();
}
BENCHMARK(CrowdTick_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
