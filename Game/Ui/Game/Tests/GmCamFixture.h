// The camera's test world: a real map (terrain from chosen heights, and optionally a wall that
// blocks the line of sight) written by the project's map writers, bloated into a temporary archive
// as a download would and loaded through the map API with every layer real; an agent world whose
// agents get views in the real agent view; and the camera reset around each test.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLayers.h"
#include "Engine/Map/Sight/St.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/GmCamInt.h"
#include "Testing/AvProbe.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/MapWriter.h"
#include "Testing/PropScope.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/SightFixture.h"
#include "Testing/TerrainMap.h"
#include "Testing/TerrainWriter.h"
#include "Testing/Testing.h"
#include "Testing/ZnChunkWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The mission client's row handler for the map-info message {player id, map id, map kind,
// district, language, observe}.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace GmCamTest {

constexpr float MAP_SIZE = 3072.0f;
constexpr uint32_t TEST_DEF = 8;
constexpr FileId MAP_FILE_ID = 0x4321;

inline uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The ground z of each 4 x 4 vertex block (column, band counted from the top edge of the map,
// y 3072); negative is up.
using TerrainShape = std::function<int16_t(uint32_t column, uint32_t band)>;

inline TerrainShape FlatShape() {
    return [](uint32_t, uint32_t) { return int16_t(0); };
}
// Terraces rising 40 a block toward +x.
inline TerrainShape RampShape() {
    return [](uint32_t column, uint32_t) { return int16_t(-40 * int32_t(column)); };
}
// A ridge 400 high across the map along y, over blocks 4 and 5 (x 1536 to 2304).
inline TerrainShape RidgeShape() {
    return [](uint32_t column, uint32_t) { return int16_t(column == 4 || column == 5 ? -400 : 0); };
}

struct MapSpec {
    TerrainShape shape = FlatShape();
    // A box from (x0, y0) to (x1, y1), 1000 high, that blocks the line of sight.
    bool wall = false;
    float wallRect[4] = {1400, 1000, 1500, 2000};
};

// The agent view's probe view with a height.
class CTallView : public Testing::CProbeView {
public:
    CTallView(AgentId agent, float height) : CProbeView(agent, AV_VIEW_CHAR) {
        m_cylinder[1].height = height;
    }
};

// The map's own layers, noting the terrain work budgets asked of them.
class CBudgetLayers : public CMapLayers {
public:
    CBudgetLayers() { MapSetLayers(this); }
    ~CBudgetLayers() override { MapSetLayers(nullptr); }
    void TrnSetBudget(CTerrain* terrain, uint32_t budget) override {
        budgets.push_back(budget);
        CMapLayers::TrnSetBudget(terrain, budget);
    }
    std::vector<uint32_t> budgets;
};

class CamWorld : public ::testing::Test {
protected:
    void SetUp() override {
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        uint32_t error = 0;
        const std::u16string path = Testing::Wide(m_dir.File("data.dat"));
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(m_scope.Context());
        AgentRegisterDef(TEST_DEF, [](AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3],
                                      uint32_t[2]) { *func = [](const AgentNotification*) {}; });
        const float rect[4] = {0, 0, MAP_SIZE, MAP_SIZE};
        AgentSetWorldRect(rect);
        const uint32_t world[] = {31, 1000};
        ASSERT_TRUE(AgentRecvRecord(world, sizeof world));
        m_saved = *GmCamGetFlyKeys();
        m_firstPerson = *GmCamGetFirstPerson();
        FreshState();
    }
    // The camera lives for the process: each test starts from and leaves the construction values
    // (a reset keeps the wanted values and most timers, as the game expects).
    static void FreshState() {
        GmCamReset();
        GmCamState& s = *GmCamGetState();
        const GmCamState fresh;
        s.pitchMode = fresh.pitchMode;
        s.maxPitch = fresh.maxPitch;
        s.minPitch = fresh.minPitch;
        s.curveFar = fresh.curveFar;
        s.curveNear = fresh.curveNear;
        s.pitch = fresh.pitch;
        s.distance = fresh.distance;
        s.heightOffset = fresh.heightOffset;
        s.flags = fresh.flags;
        s.persistentPitch = fresh.persistentPitch;
        s.persistentDistance = fresh.persistentDistance;
        s.moveTimer = s.inputTimer = s.actionTimer = s.selectTimer = s.zoomTimer = GMCAM_INFINITE;
        s.wantYaw = fresh.wantYaw;
        s.wantPitch = fresh.wantPitch;
        s.wantDistance = fresh.wantDistance;
        s.maxDistance = fresh.maxDistance;
        s.minDistance = fresh.minDistance;
    }
    void TearDown() override {
        FreshState();
        *GmCamGetFlyKeys() = m_saved;
        *GmCamGetFirstPerson() = m_firstPerson;
        GmCamSetTurnRate(1.0f);
        GmCamSetViewAngle(75.0f);
        GmCamSetInvertY(0);
        if (AvManagerIsRunning())
            AvShutdown();
        if (MapIsCreated())
            MapClose();
        PropContextSet(nullptr);
        HandleClose(m_archive);
        PropContextSet(m_scope.Context());
    }

    // Writes the map, bloats it into the archive and loads it; the views start with it.
    void LoadMap(const MapSpec& spec = MapSpec()) {
        char16_t member[3];
        MakeArchiveFilePath(MAP_FILE_ID, member);
        const Testing::Bytes bytes = Testing::TerrainMapFile(spec.shape, MAP_SIZE, MAP_FILE_ID);
        ASSERT_EQ(1u, MapBloat(MAP_FILE_ID, uint32_t(bytes.size()), bytes.data()));
        if (spec.wall)
            PlaceWall(spec.wallRect);
        ASSERT_TRUE(MapLoad(member, 0, nullptr, nullptr));
        ASSERT_FALSE(m_log.Contains("Creating default map"));
        // The terrain is triangulated for drawing (and for the profile queries) by a map update.
        Vec3 dir;
        MapUpdate(0.1f, Vec3{1536, 1536, -2000}, Vec3{1536, 1600, 0}, Vec3{0, 0, -1}, &dir);
        AvInit();
    }

    // The bloated map's line-of-sight chunk is replaced by one built around a wall: a box model
    // of the sight layer's own collision format, placed by the sight layer's own build.
    void PlaceWall(const float r[4]) {
        Testing::WriteFileBytes(
            m_dir.File("wall.col"),
            Testing::SightCollisionFile({{0, Testing::SightBox(r[0], r[1], -1000, r[2], r[3], 1000)}}));
        const std::u16string wall = Testing::Wide(m_dir.File("wall.col"));
        const PropsPlacement placement{
            wall.c_str(), Vec3{0, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}, 1.0f, 0xFFFFFFFF, 0, 0};
        StBuildInput input;
        input.props = &placement;
        input.propCount = 1;
        const uint8_t stripped[] = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
        TArray<uint8_t> sight;
        ASSERT_TRUE(StBloat(Rect{0, 0, MAP_SIZE, MAP_SIZE}, sizeof stripped, stripped, input, &sight));
        uint32_t error = 0;
        HFile file = ArchiveFileOpen(m_archive, MAP_FILE_ID, 1, FILE_OPEN_READ, &error);
        ASSERT_TRUE(file);
        uint32_t size = 0;
        void* data = FileReadAll(file, &size);
        const uint8_t* at = static_cast<const uint8_t*>(data);
        Testing::Bytes out(at, at + 5);
        const uint32_t sightId = Testing::MapChunkDataId(17, 2);
        bool replaced = false;
        for (uint32_t offset = 5; offset + 8 <= size;) {
            uint32_t id, bytes;
            memcpy(&id, at + offset, 4);
            memcpy(&bytes, at + offset + 4, 4);
            Testing::PutU32(&out, id);
            if (id == sightId) {
                Testing::PutU32(&out, sight.Count());
                out.insert(out.end(), sight.begin(), sight.end());
                replaced = true;
            } else {
                out.insert(out.end(), at + offset + 4, at + offset + 8 + bytes);
            }
            offset += 8 + bytes;
        }
        FileFreeData(file, data);
        HandleClose(file);
        ASSERT_TRUE(replaced);
        file = ArchiveFileOpen(m_archive, MAP_FILE_ID, 1, FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(file);
        FileWrite(file, out.data(), uint32_t(out.size()));
        HandleClose(file);
    }

    // An agent of a team at (x, y) facing (fx, fy), with a view of the given height.
    CTallView* Agent(AgentId id, float x, float y, float height = 100, float fx = 1, float fy = 0,
                     uint32_t team = 0) {
        const uint32_t inf = Bits(std::numeric_limits<float>::infinity());
        const uint32_t record[] = {32,      id,        0,          TEST_DEF, AGENT_FLAG_SOLID,
                                   Bits(x), Bits(y),   0,          Bits(fx), Bits(fy),
                                   1,       Bits(200), Bits(1.0f), Bits(10), team,
                                   Bits(0), 0,         0,          0,        0,
                                   Bits(0), Bits(0),   inf,        inf,      0,
                                   0,       inf,       inf,        0};
        EXPECT_TRUE(AgentRecvRecord(record, sizeof record));
        CTallView* view = new CTallView(id, height);
        AvManagerAdd(view);
        return view;
    }
    static void RemoveAgent(AgentId id) {
        const uint32_t record[] = {33, id};
        EXPECT_TRUE(AgentRecvRecord(record, sizeof record));
        AgentTick(1);
    }
    static void MissionMap(uint32_t mapId) {
        const uint32_t record[] = {409, 1, mapId, MISSION_MAP_GAME, 3, 2, 0};
        ASSERT_TRUE(MissionCliRecvMapInfo(record, nullptr));
    }

    // Ticks the camera n frames of t seconds; true when the last one produced a view.
    bool Tick(uint32_t n = 1, float t = 0.1f) {
        bool produced = false;
        for (uint32_t i = 0; i < n; ++i) {
            eye = lookAt = Vec3{-1, -1, -1};
            viewAngle = -1;
            GmCamUpdate(t, &eye, &lookAt, &viewAngle);
            produced = viewAngle != -1;
        }
        return produced;
    }
    float Ground(float x, float y) { return MapGetTerrainAltitude(PathPoint{x, y, 0, nullptr}, 0); }
    GmCamState& State() { return *GmCamGetState(); }

    Testing::PropScope m_scope;
    CBudgetLayers m_layers;
    Testing::TempDir m_dir;
    Testing::LogCapture m_log;
    Testing::CAvHookRecorder m_hooks;
    HArchive m_archive = nullptr;
    GmCamFlyKeys m_saved{};
    GmCamFirstPerson m_firstPerson{};
    Vec3 eye{}, lookAt{};
    float viewAngle = 0;
};

}  // namespace GmCamTest
