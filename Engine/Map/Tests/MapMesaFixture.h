// A GL ES test device on llvmpipe for the map's drawing tests: solid textures, a quad facing the
// camera, built-in programs drawn directly, and the largest channel difference from a colour.
#pragma once

#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/MapMaterials.h"
#include "Testing/ImageFiles.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace MapMesaTesting {

constexpr uint32_t SIZE = 64;
constexpr uint32_t BACKGROUND = 0xFF203040;
constexpr uint32_t FOG = 0xFF60A0E0;

inline float Byte(uint32_t color, uint32_t shift) {
    return float((color >> shift) & 0xff) / 255.0f;
}

// The channels an 8-bit colour keeps through RGB 565, widened back by bit replication.
inline uint32_t Through565(uint32_t c) {
    const uint32_t r = (c >> 19) & 31, g = (c >> 10) & 63, b = (c >> 3) & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

class Fixture : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        // Looking along +y at the surface, one world unit per pixel.
        const Vec3 eye{0, -500, 0}, target{0, 0, 0}, up{0, 0, -1};
        const GrRect rect{-32, -32, 32, 32};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        if (m_model)
            HandleClose(reinterpret_cast<HandleRec*>(m_model));
        for (HGrTexture texture : m_textures)
            GrTextureClose(texture);
        if (m_device)
            GrDeviceFlush(m_device);
        GlDeviceTest::TearDown();
        Testing::GrTransformResetForTest();
    }
    HGrTexture Solid(uint32_t color) {
        m_textures.push_back(GrTextureCreateColor(color));
        return m_textures.back();
    }
    // A quad in the plane y = 0 covering the picture, facing the camera from either side; drawn
    // until the material is ready, then captured.
    std::vector<uint32_t> Draw(HGrMaterial material,
                               const std::vector<std::pair<const char*, Vec4>>& constants) {
        const float v[4][6] = {
            {-40, 0, -40, 0, -1, 0}, {40, 0, -40, 0, -1, 0}, {-40, 0, 40, 0, -1, 0}, {40, 0, 40, 0, -1, 0}};
        return DrawGeometry(material, constants, 0x5, &v[0][0]);
    }
    // The same quad in vertex format 265 (position, colour, one texture coordinate) at one (u, v).
    std::vector<uint32_t> DrawSky(HGrMaterial material,
                                  const std::vector<std::pair<const char*, Vec4>>& constants, float texV) {
        float v[4][6] = {{-40, 0, -40, 0, 0.5f, texV},
                         {40, 0, -40, 0, 0.5f, texV},
                         {-40, 0, 40, 0, 0.5f, texV},
                         {40, 0, 40, 0, 0.5f, texV}};
        for (auto& vertex : v) {
            const uint32_t white = 0xffffffffu;
            memcpy(&vertex[3], &white, 4);
        }
        return DrawGeometry(material, constants, 265, &v[0][0]);
    }
    std::vector<uint32_t> DrawGeometry(HGrMaterial material,
                                       const std::vector<std::pair<const char*, Vec4>>& constants,
                                       uint32_t fvf, const float* vertices) {
        const uint16_t index[12] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
        HGrGeoset geoset =
            GrGeosetCreate(4, fvf, const_cast<float*>(vertices), 12, const_cast<uint16_t*>(index), 0);
        m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(reinterpret_cast<HandleRec*>(geoset));
        HandleClose(reinterpret_cast<HandleRec*>(material));
        GrModelSetTransform(m_model, 0);
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &m_lookup);
        GrModelSetTextureTransform(m_model, 0);
        // Transform 3: the glint's lookup.
        GrTransformLoad(GR_TRANSFORM_TEXTURE, &m_glint);
        GrModelSetTextureTransform(m_model, 3);
        std::vector<uint32_t> pixels(SIZE * SIZE, 0xCDCDCDCD);
        for (int tries = 0; tries < 200; ++tries) {
            for (const auto& c : constants)
                GrDeviceSetConstant(m_device, GrMaterialConstantGetId(c.first), &c.second.x);
            GrModelSetFrustumCurrent(m_model);
            GrDeviceClear(m_device, 3, BACKGROUND);
            GrDeviceRender(m_device, 1, &m_model, 0);
            GrDeviceFlush(m_device);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
            GrDeviceEndFrame(m_device);
            if (pixels[SIZE * SIZE / 2 + SIZE / 2] != BACKGROUND)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pixels;
    }
    // Capability 0x200 added to what GL reports (it never sets it), so that the back end takes
    // materials whose passes name programs; undone by the returned scope's end.
    struct ProgramCaps {
        explicit ProgramCaps(HGrDevice device)
            : device(device), caps(GrDeviceGetMetric(device, GR_METRIC_CAPS)) {
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps | 0x200u);
        }
        ~ProgramCaps() {
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
            for (HGrMaterialProgram program : programs)
                HandleClose(reinterpret_cast<HandleRec*>(program));
        }
        HGrMaterialProgram Create(MapProgram which) {
            programs.push_back(MapProgramCreate(which));
            return programs.back();
        }
        HGrDevice device;
        uint32_t caps;
        std::vector<HGrMaterialProgram> programs;
    };
    // A shader material of one pass drawing `count` textures through a built-in vertex and pixel
    // program, as the water and the sky make theirs when the device takes programs.
    static HGrMaterial ShaderMaterial(ProgramCaps* caps, MapProgram vertex, MapProgram pixel, uint32_t count,
                                      const HGrTexture* textures, uint32_t sortCode, uint32_t sortFlags) {
        HGrMaterialProgram vs = caps->Create(vertex), ps = caps->Create(pixel);
        if (!vs || !ps)
            return nullptr;
        const uint32_t flags[5] = {}, blend = 0;
        const int32_t arrays[5] = {}, transforms[5] = {-1, -1, -1, -1, -1};
        return GrMaterialCreateShader(1, &ps, &vs, &count, textures, flags, arrays, transforms, &blend,
                                      sortCode, sortFlags);
    }
    // The largest channel difference from the expected colour (0..1 channels) over the picture.
    static uint32_t MaxDiff(const std::vector<uint32_t>& pixels, const float want[3]) {
        uint32_t worst = 0;
        for (uint32_t p : pixels)
            for (uint32_t c = 0; c < 3; ++c) {
                const int got = int((p >> (16 - 8 * c)) & 0xff);
                const int expected = int(lroundf(want[c] * 255.0f));
                worst = std::max(worst, uint32_t(std::abs(got - expected)));
            }
        return worst;
    }

    HGrModel m_model = nullptr;
    GrMatrix m_lookup = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    GrMatrix m_glint = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    std::vector<HGrTexture> m_textures;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

}  // namespace MapMesaTesting
