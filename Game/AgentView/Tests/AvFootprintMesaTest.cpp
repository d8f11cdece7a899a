// Lit footprints through the GL ES back end on llvmpipe: the device's capabilities choose the lit
// prints, and a print of a flat texture over a white ground, seen from straight above, darkens
// the ground by alpha x clamp(0.5 + l.z - dot(n, l)), with n the texel's normal and l the
// direction toward the sun in the print's frame (its side and forward directions scaled by the
// ground's depth factor).
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AvFootprint.h"
#include "Game/AgentView/Tests/AvTestWorld.h"
#include "Testing/GrProbe.h"
#include "Testing/ImageFiles.h"
#include "Testing/TempArchive.h"

#include <algorithm>
#include <cmath>

namespace AvFootprintMesaTestLocal {

namespace {

constexpr uint32_t SIZE = 64;
constexpr uint32_t LIT_TEXTURE = 191423;
constexpr float X = 130, Y = 140;  // inside one terrain tile

float Flat(float, float) {
    return 0.0f;
}

// A 4 x 4 picture of one colour (0xAARRGGBB) as an uncompressed 32-bit TGA, top row first.
std::string SolidTga(uint32_t argb) {
    Testing::CByteBuilder b;
    b.U8(0).U8(0).U8(2).Zeros(5).Le16(0).Le16(0).Le16(4).Le16(4).U8(32).U8(0x28);
    for (uint32_t i = 0; i < 16; ++i)
        b.Le32(argb);
    const std::vector<uint8_t>& bytes = b.Get();
    return std::string(bytes.begin(), bytes.end());
}

class AvFootprintMesaTest : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        Testing::GrTransformResetForTest();
        ASSERT_TRUE(m_archive.Ok());
        ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
        m_layers.altitudeAt = Flat;
        // Straight down at one unit per pixel, the print in the middle.
        const Vec3 eye{X, Y, -500}, target{X, Y, 0}, up{0, 1, 0};
        const GrRect rect{-32, -32, 32, 32};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        AvSetCamera(eye, target);
    }
    void TearDown() override {
        AvFootprintShutdown();
        if (m_sun)
            HandleClose(reinterpret_cast<HandleRec*>(m_sun));
        if (MapIsCreated())
            MapClose();
        if (m_device)
            GrDeviceFlush(m_device);
        Testing::GrTransformResetForTest();
        GlDeviceTest::TearDown();
    }
    // A print of scale 2 facing +y (its side is +x) with the texture's colour, under a sun in the
    // direction `toSun`, on ground of the tile type; the frame's middle pixel.
    uint32_t Draw(uint32_t texel, const Vec3& toSun, uint32_t tileType) {
        m_archive.Put(LIT_TEXTURE, SolidTga(texel));
        m_layers.tileType = tileType;
        if (m_sun)
            HandleClose(reinterpret_cast<HandleRec*>(m_sun));
        m_sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, GrLightColor{255, 255, 255}, 1.0f);
        GrLightSetDirection(m_sun, Vec3{-toSun.x, -toSun.y, -toSun.z}, false);
        AvFootprintInit();
        EXPECT_EQ(1u, AvFootprintIsLit());
        char16_t path[3];
        MakeArchiveFilePath(LIT_TEXTURE, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 16);
        EXPECT_TRUE(Testing::TextureLoadNow(texture));
        AvFootprintAdd(PathPoint{X, Y, 0, nullptr}, Vec3{X, Y, 0}, Vec2{0, 1}, 2.0f, 2);
        TArray<HGrModel> list;
        AvFootprintCollect(&list);
        EXPECT_EQ(1u, list.Count());
        GrModelSetFrustum(list.Count(), list.Ptr());
        GrDeviceClear(m_device, 7, 0xFFFFFFFF);
        GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> pixels;
        EXPECT_EQ(SIZE, Capture(&pixels));
        GrDeviceEndFrame(m_device);
        GrTextureClose(texture);
        AvFootprintShutdown();
        return pixels.empty() ? 0 : pixels[(SIZE / 2) * SIZE + SIZE / 2];
    }

    Testing::PropScope m_props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } m_time;
    Testing::FakeMapLayers m_layers;
    Testing::TempArchive m_archive;
    HGrLight m_sun = nullptr;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

TEST_F(AvFootprintMesaTest, TheDevicesCapabilitiesChooseTheLitPrints) {
    EXPECT_EQ(AV_FOOTPRINT_LIT_CAPS, GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & AV_FOOTPRINT_LIT_MASK);
    AvFootprintInit();
    EXPECT_EQ(1u, AvFootprintIsLit());
    AvFootprintAdd(PathPoint{X, Y, 0, nullptr}, Vec3{X, Y, 0}, Vec2{0, 1}, 1.0f, 2);
    AvFootprintCellInfo cell;
    ASSERT_TRUE(AvFootprintGetCell(0, &cell));
    // The lit vertices carry the ground normal and the print's frame beside position and texture
    // coordinates: 56 bytes each.
    EXPECT_EQ(56u, GrFvfGetVertexSize(AV_FOOTPRINT_FVF_LIT));
    EXPECT_GE(cell.vertexCount, 4u);
}

TEST_F(AvFootprintMesaTest, APrintDarkensTheGroundByItsHollowsLight) {
    const float r = 1.0f / std::sqrt(2.0f);
    struct Case {
        const char* what;
        uint32_t texel;  // 0xAARRGGBB
        Vec3 toSun;
        uint32_t tileType;  // the ground's surface
        float factor;       // its depth factor
    } const cases[] = {
        {"flat floor, sun overhead", 0xFF8080FF, {0, 0, -1}, 4, 1},
        {"half covered", 0x808080FF, {0, 0, -1}, 4, 1},
        {"slope turned from the sun", 0xFFFF8080, {-r, 0, -r}, 4, 1},
        {"slope toward the sun", 0xFFBF80EE, {r, 0, -r}, 4, 1},
        {"shallow ground", 0xFFBF80EE, {r, 0, -r}, 24, 0.1f},
        {"deep ground", 0xFFBF80EE, {r, 0, -r}, 16, 4},
        {"sun along the foot", 0xFF80BFEE, {0, r, -r}, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t pixel = Draw(c.texel, c.toSun, c.tileType);
        // Side +x, forward +y, the ground's normal up (-z).
        const float n[3] = {float((c.texel >> 16) & 0xFF) / 255.0f * 2 - 1,
                            float((c.texel >> 8) & 0xFF) / 255.0f * 2 - 1,
                            float(c.texel & 0xFF) / 255.0f * 2 - 1};
        const float l[3] = {c.toSun.x * c.factor, c.toSun.y * c.factor, -c.toSun.z};
        const float darkness =
            std::clamp(0.5f + l[2] - (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]), 0.0f, 1.0f);
        const float alpha = float(c.texel >> 24) / 255.0f;
        const int want = int(std::lround(255.0f * (1.0f - alpha * darkness)));
        for (const uint32_t shift : {0u, 8u, 16u})
            EXPECT_NEAR(int((pixel >> shift) & 0xFF), want, 3) << std::hex << pixel;
    }
}

}  // namespace

}  // namespace AvFootprintMesaTestLocal
