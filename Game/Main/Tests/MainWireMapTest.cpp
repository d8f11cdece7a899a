// The map's neighbours as the program wires them, over written maps loaded with every layer real:
// the terrain draws only the chunks the map's visibility sweep can see, and a sound behind a ridge
// is muffled by the map's line of sight.
#include "Engine/Map/Map.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Engine/Map/Tests/MapMesaFixture.h"
#include "Engine/Sound/Sound.h"
#include "Testing/ProgramWiring.h"
#include "Testing/PropScope.h"
#include "Testing/SoundSystem.h"
#include "Testing/TempArchive.h"
#include "Testing/TerrainMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mainwiremaptest {
namespace {

constexpr uint32_t MAP_FILE = 0x4323;

// A written map loaded into the test's archive, every layer real, under the program's wiring.
class WiredMap {
public:
    ~WiredMap() {
        if (MapIsCreated())
            MapClose();
    }
    void Load(const Testing::Bytes& bytes) {
        ASSERT_TRUE(m_archive.Ok());
        ASSERT_EQ(1u, MapBloat(MAP_FILE, uint32_t(bytes.size()), bytes.data()));
        char16_t member[3];
        MakeArchiveFilePath(MAP_FILE, member);
        ASSERT_TRUE(MapLoad(member, 0, nullptr, nullptr));
        MapActivate();
    }

private:
    Testing::TempArchive m_archive;
    Testing::CProgramWorldWiring m_wiring;
};

// The sound system outlives the map, its archive and the property context: its end stops the
// I/O workers.
class MainWireMapSound : public ::testing::Test {
protected:
    Testing::SoundSystem m_system{SND_DEVICE_MUTE, true};
    Testing::PropScope m_props;
    WiredMap m_map;
};

// The main pass draws on a device (GL ES on llvmpipe).
class MainWireMapMesa : public MapMesaTesting::Fixture {
protected:
    // The map's models go before the device does.
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
        Fixture::TearDown();
    }
    WiredMap m_map;
};

// Eight chunks square with a wall 3000 high across the middle rows, seen from a little above the
// ground on one side: the chunks behind the wall stay out of the main pass, the ones before it are
// drawn. Without the map's lists every built chunk of the window would be drawn.
TEST_F(MainWireMapMesa, TheTerrainDrawsOnlyTheChunksTheMapCanSee) {
    constexpr uint32_t CHUNKS = 8;
    m_map.Load(Testing::TerrainMapFile(
        [](uint32_t, uint32_t band) { return int16_t(band >= 30 && band < 34 ? -3000 : 0); }, CHUNKS,
        MAP_FILE));
    const Vec3 eye{12288, 1500, -150}, target{12288, 3000, -100}, up{0, 0, -1};
    Vec3 dir;
    MapModelList models(256);
    uint32_t drawn = 0, hidden = 0;
    // The first update after the jump builds nearly everything; a few more finish the rest.
    for (uint32_t frame = 0; frame < 8; ++frame) {
        MapUpdate(0.1f, eye, target, up, &dir);
        models.Clear();
        uint32_t clear = 0, color = 0;
        MapRenderModels(0.1f, &models, nullptr, &clear, &color);
        MapGetTerrainDrawCounts(&drawn, &hidden);
        GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
        GrDeviceEndFrame(m_device);
    }
    EXPECT_GT(drawn, 0u) << "the ground before the wall";
    EXPECT_GT(hidden, 0u) << "the ground behind the wall";
    EXPECT_LE(drawn + hidden, CHUNKS * CHUNKS);
}

// A ridge 400 high across a one-chunk map between the listener and a sound: the sound's reverb
// record carries an occlusion; the same sound on the listener's side carries none.
TEST_F(MainWireMapSound, ASoundBehindARidgeIsMuffled) {
    m_map.Load(Testing::TerrainMapFile(
        [](uint32_t column, uint32_t) { return int16_t(column == 4 || column == 5 ? -400 : 0); }, 3072.0f,
        MAP_FILE));
    Vec3 dir;
    MapUpdate(0.1f, Vec3{500, 1536, -600}, Vec3{600, 1536, 0}, Vec3{0, 0, -1}, &dir);
    const std::u16string eax = m_system.File("eax.ini", "[room]\nRoomEffect=-500\n");
    ASSERT_TRUE(SndLoadEaxFile(eax.c_str()));
    m_system.Start();
    SndSetEaxEnabled(true);
    SndSetQualityPreset(3);
    SndSetListener({500, 1536, -50}, {1, 0, 0});
    m_system.Frame(20);
    EXPECT_LT(Testing::SoundSystem::OcclusionAt({2800, 1536, -50}), 0) << "behind the ridge";
    EXPECT_EQ(0, Testing::SoundSystem::OcclusionAt({1200, 1536, -50})) << "before the ridge";
    SndLoadEaxFile(nullptr);
}

}  // namespace
}  // namespace mainwiremaptest
