// The map's main pass through its own layers on the GL ES back end: what it hands the caller can
// be drawn, and the caller's view comes back unchanged.
#include "Engine/Map/Map.h"

#include "Base/Os/Thread.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Map/Tests/MapHazyGround.h"
#include "Engine/Map/Tests/MapMesaFixture.h"
#include "Testing/EnvChunkWriter.h"
#include "Testing/MapWriter.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/TerrainWriter.h"
#include "Testing/ZnChunkWriter.h"

#include <cstring>

namespace {

using namespace MapMesaTesting;

class MapDrawMesaTest : public Fixture {
protected:
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
        Fixture::TearDown();
    }
};

// Every model of the pass, the sky drawn around the viewer among them, carries the frustum of the
// view it was collected under: the device queues it (a model without one is refused with an
// assertion). The view the pass borrowed for the sky is given back.
TEST_F(MapDrawMesaTest, TheMainPassGivesEveryModelItsFrustumAndKeepsTheCallersView) {
    ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
    const Vec3 eye{0, -400, -300}, target{0, 0, 0}, up{0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    const GrMatrix before = *GrTransformGet(GR_TRANSFORM_VIEW);
    Vec3 dir;
    MapUpdate(0.1f, eye, target, up, &dir);
    MapBuildRenderModels(0.1f, 0, nullptr);
    MapModelList models(64);
    uint32_t clear = 0, color = 0;
    MapRenderModels(0.1f, &models, nullptr, &clear, &color);
    ASSERT_GT(models.Count(), 0u) << "the default map draws something";
    EXPECT_EQ(0, memcmp(&before, GrTransformGet(GR_TRANSFORM_VIEW), sizeof before));
    GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
    GrDeviceEndFrame(m_device);
}

// A downloaded map with flat ground and a hazy day, drawn from just above the ground: the ground
// near the viewer lies well inside the haze's start, so it shows its own colour (white: the map
// names no tile textures), not the haze's. The terrain's programs write no fog factor of their
// own; taking that as full fog hid the ground behind the haze's colour.
class MapGroundMesaTest : public MapDrawMesaTest {
protected:
    void SetUp() override {
        MapDrawMesaTest::SetUp();
        m_context = PropContextGet();
        uint32_t error = 0;
        const std::u16string path = Testing::Wide(m_dir.File("data.dat"));
        m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        // The default archive is the process's, set from the default context.
        PropContextSet(nullptr);
        ArchiveSetDefault(m_archive);
        PropContextSet(m_context);
    }
    void TearDown() override {
        if (MapIsCreated())
            MapClose();
        PropContextSet(nullptr);
        if (m_archive)
            HandleClose(m_archive);
        PropContextSet(m_context);
        MapDrawMesaTest::TearDown();
    }
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    Testing::TempDir m_dir;
};

TEST_F(MapGroundMesaTest, GroundInsideTheHazeShowsItsOwnColour) {
    constexpr FileId MAP_ID = 0x1234;
    char16_t member[3];
    MakeArchiveFilePath(MAP_ID, member);
    const Testing::Bytes bytes = MapTesting::HazyGroundMap(member);
    ASSERT_EQ(1u, MapBloat(MAP_ID, uint32_t(bytes.size()), bytes.data()));
    ASSERT_TRUE(MapLoad(member, 0, nullptr, nullptr));

    const Vec3 eye{1536, 300, -300}, target{1536, 1500, 0}, up{0, 0, -1};
    const GrRect farRect{-2000, -2000, 2000, 2000};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 10000.0f);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    Vec3 dir;
    MapUpdate(0.1f, eye, target, up, &dir);
    MapBuildRenderModels(0.1f, 0, nullptr);
    MapModelList models(64);
    uint32_t clear = 0, color = 0;
    MapRenderModels(0.1f, &models, nullptr, &clear, &color);
    GrDeviceClear(m_device, 7, BACKGROUND);
    GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> pixels(SIZE * SIZE);
    GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
    GrDeviceEndFrame(m_device);
    // The lowest eighth of the picture is ground a few hundred units ahead.
    uint32_t ground = 0, hazed = 0;
    for (uint32_t y = SIZE - SIZE / 8; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
            const uint32_t c = pixels[y * SIZE + x];
            ground += (c & 0xE0E0E0u) == 0xE0E0E0u;  // white, lit
            hazed += c == 0xFF87CEEBu;
        }
    }
    // The sky dome's low rim shows through in places; the ground must still make most of the band.
    EXPECT_EQ(0u, hazed);
    EXPECT_GT(ground, SIZE * SIZE / 16);
}

}  // namespace
