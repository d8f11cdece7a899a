// A cloud plane drawn through the GL ES back end's stage shaders on llvmpipe: a solid cloud texture
// blended over the background by the plane's alpha, and by a terrain mask's alpha on top of it.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Environment/EnvClouds.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Testing/EnvChunkWriter.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t CLOUD_MESA_SIZE = 32;
constexpr uint32_t CLOUD_MESA_BACKGROUND = 0xFF000000;
constexpr uint32_t CLOUD_MESA_COLOR = 0xFF4080C0;
const Rect CLOUD_MESA_RECT = {-6144, -6144, 6144, 6144};

// Ground of one altitude everywhere.
struct CloudFlatGround : IEnvCloudTerrain {
    float altitude;
    explicit CloudFlatGround(float a) : altitude(a) {}
    void VertexDims(uint32_t* w, uint32_t* h) override { *w = *h = 17; }
    float VertexZ(uint32_t, uint32_t) override { return -altitude; }
};

uint32_t CloudChannel(uint32_t pixel, int c) {
    return (pixel >> (16 - 8 * c)) & 0xFF;
}

class EnvCloudsMesa : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(CLOUD_MESA_SIZE, CLOUD_MESA_SIZE);
        // A solid cloud texture in a file, as records name them.
        uint32_t texels[16];
        for (uint32_t& t : texels)
            t = CLOUD_MESA_COLOR;
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(texels)};
        ASSERT_TRUE(GrImageSaveFile(Testing::Wide(m_dir.File("cloud.tga")).c_str(), levels, nullptr,
                                    GR_FORMAT_ARGB_8888, {4, 4}, 1));
    }
    void TearDown() override {
        if (m_env)
            EnvDestroy(m_env);
        if (m_device)
            GrDeviceFlush(m_device);
        GlDeviceTest::TearDown();
        Testing::GrTransformResetForTest();
    }
    // One plane at 1000 over the whole map (opacity 255/256, fade 0.5), the eye 500 above it.
    void Load(float groundAltitude) {
        Testing::EnvChunkWriter w = Testing::EnvChunkWriter::OneRowEach();
        w.tables[0] = {Testing::EnvCloudRow(255, 128, 1000, 0, 0, 0)};
        const std::u16string names = Testing::EnvNameList({Testing::Wide(m_dir.File("cloud.tga"))});
        const Testing::Bytes chunk = w.Save();
        m_env = EnvLoad(CLOUD_MESA_RECT, uint32_t(chunk.size()), chunk.data(), names.data(),
                        uint32_t(names.size()), nullptr);
        ASSERT_NE(nullptr, m_env);
        CloudFlatGround ground(groundAltitude);
        EnvCloudsBuildMasks(m_env, CLOUD_MESA_RECT, &ground);
        EnvUpdate(m_env, nullptr, 0.0f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    }
    // Draws the planes looking straight down from the eye, 64 units across, and returns the centre
    // pixel once the cloud texture has arrived (bounded).
    uint32_t DrawCentre(int maxTries = 400) {
        const Vec3 eye = {0, 0, -1500};
        uint32_t centre = CLOUD_MESA_BACKGROUND;
        for (int tries = 0; tries < maxTries; ++tries) {
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            const Vec3 from = {0, 0, eye.z}, to = {0, 0, 0}, up = {0, 1, 0};
            GrTransformLookAt(GR_TRANSFORM_VIEW, &from, &to, &up);
            const GrRect rect{-32, -32, 32, 32};
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 2000.0f);
            TArray<HGrModel> models;
            EnvCloudsAddRenderModels(m_env, eye, &models);
            EXPECT_EQ(1u, models.Count());
            GrModelSetFrustum(models.Count(), models.Ptr());
            GrDeviceClear(m_device, 3, CLOUD_MESA_BACKGROUND);
            GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
            GrDeviceFlush(m_device);
            std::vector<uint32_t> pixels(CLOUD_MESA_SIZE * CLOUD_MESA_SIZE, 0xCDCDCDCD);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{CLOUD_MESA_SIZE, CLOUD_MESA_SIZE},
                            pixels.data());
            GrDeviceEndFrame(m_device);
            centre = pixels[(CLOUD_MESA_SIZE / 2) * CLOUD_MESA_SIZE + CLOUD_MESA_SIZE / 2];
            if (centre != CLOUD_MESA_BACKGROUND)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return centre;
    }
    void ExpectBlend(uint32_t pixel, float alpha) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(float(CloudChannel(CLOUD_MESA_COLOR, c)) * alpha, float(CloudChannel(pixel, c)), 2.0f)
                << "channel " << c << " of " << std::hex << pixel;
    }

    Testing::TempDir m_dir;
    CEnvironment* m_env = nullptr;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

// The plane's alpha: min(1, 500 / 500)^2 x 255/256 x weight 1 x 255 = 254; the disc's centre is
// opaque.
constexpr float CLOUD_MESA_ALPHA = 254.0f / 255.0f;

TEST_F(EnvCloudsMesa, LowGroundLeavesThePlaneAtItsOwnAlpha) {
    Load(-100.0f);  // under H - T = 0: mask alpha 1
    const uint32_t pixel = DrawCentre();
    ASSERT_EQ(1u, EnvCloudsGetDraw(m_env)->hasMask[0]);
    ExpectBlend(pixel, CLOUD_MESA_ALPHA);
}

TEST_F(EnvCloudsMesa, GroundHalfwayUpToThePlaneHalvesIt) {
    Load(500.0f);  // 1 - 500 / 1000
    const uint32_t pixel = DrawCentre();
    ASSERT_EQ(1u, EnvCloudsGetDraw(m_env)->hasMask[0]);
    ExpectBlend(pixel, CLOUD_MESA_ALPHA * 127.0f / 255.0f);
}

TEST_F(EnvCloudsMesa, GroundRaisedToThePlaneHidesIt) {
    Load(-100.0f);
    ASSERT_NE(CLOUD_MESA_BACKGROUND, DrawCentre());  // the cloud texture has arrived
    // New masks for ground at the plane's height: the models follow at the next update.
    CloudFlatGround high(1000.0f);
    EnvCloudsBuildMasks(m_env, CLOUD_MESA_RECT, &high);
    EnvUpdate(m_env, nullptr, 0.0f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
    ASSERT_EQ(1u, EnvCloudsGetDraw(m_env)->hasMask[0]);
    EXPECT_EQ(CLOUD_MESA_BACKGROUND, DrawCentre(1));
}

}  // namespace
