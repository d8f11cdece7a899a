// The water's built-in shader materials drawn by the GL ES back end on llvmpipe: with solid
// textures and set constants, every pixel of the surface has the colour its formula gives.
#include "Engine/Map/Tests/MapMesaFixture.h"
#include "Engine/Map/Water/MapWaterInt.h"

namespace {

using namespace MapMesaTesting;

class MapWaterMesaTest : public Fixture {
protected:
    // Technique 3 or 4 as its material image or, with `caps` made, as its programs drawn directly,
    // each made as the water makes it: the glint's set takes the model's transform 3 over the
    // view-space position.
    HGrMaterial WaterMaterial(uint32_t technique, const HGrTexture* t, std::optional<ProgramCaps>* caps) {
        const uint32_t count = technique == 4 ? 5 : 4;
        if (caps) {
            caps->emplace(m_device);
            HGrMaterialProgram vs = (*caps)->Create(MAP_PROGRAM_WATER_VS),
                               ps = (*caps)->Create(technique == 4 ? MAP_PROGRAM_WATER4_PS
                                                                   : MAP_PROGRAM_WATER3_PS);
            const uint32_t flags[5] = {0, 0, 0, 0, 0x800}, blend = 0;
            const int32_t arrays[5] = {0, 0, 0, 0, -1}, transforms[5] = {-1, -1, -1, -1, 3};
            return GrMaterialCreateShader(1, &ps, &vs, &count, t, flags, arrays, transforms, &blend, 0, 5);
        }
        uint32_t bytes = 0;
        const uint8_t* image = MapWaterMaterialImage(technique, &bytes);
        const uint32_t glint = 3;
        return image ? GrMaterialCreateFromData(bytes, image, count, t, technique == 4 ? 1 : 0, &glint, 0)
                     : nullptr;
    }
};

TEST_F(MapWaterMesaTest, TechniquesThreeAndFourShadeByTheirFormula) {
    m_glint = MapWaterScreenLookup();
    const uint32_t reflection = 0xFF4080C0, fresnel = 0x80FFFFFF, pattern = 0xFF604020, specular = 0xFF999999;
    const Vec4 absorption = {0.2f, 0.7f, 0.5f, 0.75f}, fresnelScale = {0.9f, 0.9f, 0.9f, 0.9f},
               patternColor = {0.5f, 0.25f, 1.0f, 0.5f}, specularColor = {0.3f, 0.1f, 0.0f, 1.0f};
    // Each technique as its material image and as its programs drawn directly.
    for (const bool programs : {false, true})
        for (uint32_t technique : {3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "technique " << technique << " programs " << programs);
            const HGrTexture t[5] = {Solid(0xFF808080), Solid(reflection), Solid(fresnel), Solid(pattern),
                                     Solid(specular)};
            std::optional<ProgramCaps> caps;
            HGrMaterial material = WaterMaterial(technique, t, programs ? &caps : nullptr);
            ASSERT_NE(nullptr, material);
            const std::vector<uint32_t> pixels = Draw(material, {{"waterAbsorption", absorption},
                                                                 {"waterFresnel", fresnelScale},
                                                                 {"waterPattern", patternColor},
                                                                 {"waterSpecularColor", specularColor}});
            // The documented formula, channel by channel (red, green, blue).
            const float f = std::min(1.0f, std::max(0.0f, Byte(fresnel, 24) * fresnelScale.x));
            const float absorb[3] = {absorption.x, absorption.y, absorption.z};
            const float tint[3] = {patternColor.x, patternColor.y, patternColor.z};
            const float glint[3] = {specularColor.x, specularColor.y, specularColor.z};
            float want[3];
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t shift = 16 - 8 * c;
                float v = f * absorb[c] + (1.0f - f) * Byte(reflection, shift) +
                          Byte(pattern, shift) * tint[c] * patternColor.w;
                if (technique == 4)
                    v += Byte(specular, 16) * glint[c];
                want[c] = std::min(1.0f, v);
            }
            EXPECT_LE(MaxDiff(pixels, want), 2u) << std::hex << pixels[SIZE * SIZE / 2];
            HandleClose(reinterpret_cast<HandleRec*>(m_model));
            m_model = nullptr;
        }
}

// Technique 4's glint is looked up through transform 3 over the view-space position: centred on
// a point, the glint texture's middle lands where the point is on the screen, in both the material
// image and the programs. The glint texture has a red level per quarter; nothing else adds colour.
TEST_F(MapWaterMesaTest, TheGlintFollowsThePointItIsCentredOn) {
    const uint32_t reds[4] = {0x40, 0x80, 0xC0, 0xFF};
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, nullptr);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t texel = 0xFF000000u | reds[(y / 2) * 2 + x / 2] << 16;
            memcpy(bits[0] + 4 * (y * 4 + x), &texel, 4);
        }
    m_textures.push_back(
        GrTextureCreate(bits, GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    const HGrTexture glint = m_textures.back();
    const Vec4 zero = {0, 0, 0, 0}, red = {1, 0, 0, 0};
    // The screen's middle, and a point 16 units right and down of it (a quarter of the picture).
    for (const Vec3 point : {Vec3{0, 0, 0}, Vec3{16, 0, 16}}) {
        for (const bool programs : {false, true}) {
            SCOPED_TRACE(testing::Message() << "point " << point.x << " programs " << programs);
            const HGrTexture t[5] = {Solid(0xFF808080), Solid(0xFF000000), Solid(0x00FFFFFF),
                                     Solid(0xFF000000), glint};
            std::optional<ProgramCaps> caps;
            HGrMaterial material = WaterMaterial(4, t, programs ? &caps : nullptr);
            ASSERT_NE(nullptr, material);
            m_glint = MapWaterGlintLookup(point, 1.0f);
            float centre[2];
            ASSERT_TRUE(MapWaterProjectToScreen(point, centre));
            const std::vector<uint32_t> pixels = Draw(material, {{"waterAbsorption", zero},
                                                                 {"waterFresnel", zero},
                                                                 {"waterPattern", zero},
                                                                 {"waterSpecularColor", red}});
            // Texture coordinates are the screen position less the centre plus 0.5, wrapped: the
            // pixels whose coordinates lie mid-way into a quarter of the texture (0.25 or 0.75 on
            // each axis) show that quarter's red, whatever the filter.
            auto pixelAt = [](float u, float c) {
                const float s = u + c - 0.5f;
                return uint32_t(std::lround((s - std::floor(s)) * SIZE - 0.5f)) % SIZE;
            };
            for (const float v : {0.25f, 0.75f})
                for (const float u : {0.25f, 0.75f}) {
                    const uint32_t px = pixelAt(u, centre[0]), py = pixelAt(v, centre[1]);
                    const float want[3] = {float(reds[(v > 0.5f ? 2 : 0) + (u > 0.5f ? 1 : 0)]) / 255.0f, 0,
                                           0};
                    EXPECT_LE(MaxDiff({pixels[py * SIZE + px]}, want), 2u)
                        << px << " " << py << " " << std::hex << pixels[py * SIZE + px];
                }
            HandleClose(reinterpret_cast<HandleRec*>(m_model));
            m_model = nullptr;
        }
    }
}

// The reflection layer of techniques 1 and 2 reads the view-space position through the screen
// lookup, divided by w: each quarter of the picture shows the colour of that quarter of the
// texture, left to right and top to bottom.
TEST_F(MapWaterMesaTest, TheReflectionIsSampledWhereEachPixelIsOnTheScreen) {
    const uint32_t texels[4] = {0xFFC02010, 0xFF10C020, 0xFF2010C0, 0xFFC0C010};
    // 4 x 4 (the smallest texture) in 2 x 2 blocks of one colour each.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, nullptr);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            memcpy(bits[0] + 4 * (y * 4 + x), &texels[(y / 2) * 2 + x / 2], 4);
    m_textures.push_back(
        GrTextureCreate(bits, GR_FORMAT_ARGB_8888, Coord2u{4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    for (const bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        if (perspective) {
            // The quad at 500 in front of the eye fills a 64 x 64 view there.
            const GrRect far = {-64, -64, 64, 64};
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, 1000.0f);
        }
        const uint32_t op = 0, flags = 0x1800;
        const int32_t array = -1, transform = 0;
        HGrMaterial material = GrMaterialCreate(1, &m_textures.back(), &op, &flags, &array, &transform, 0, 5);
        ASSERT_NE(nullptr, material);
        m_lookup = MapWaterScreenLookup();
        const std::vector<uint32_t> pixels = Draw(material, {});
        for (uint32_t q = 0; q < 4; ++q) {
            const uint32_t x = (q & 1) ? 3 * SIZE / 4 : SIZE / 4, y = (q & 2) ? 3 * SIZE / 4 : SIZE / 4;
            float want[3];
            for (uint32_t c = 0; c < 3; ++c)
                want[c] = Byte(texels[q], 16 - 8 * c);
            EXPECT_LE(MaxDiff({pixels[y * SIZE + x]}, want), 2u)
                << q << " " << std::hex << pixels[y * SIZE + x];
        }
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        m_model = nullptr;
    }
}

// The water's programs fog by the device's linear ramp over the view-space depth: technique 3 with
// its reflection alone (fresnel alpha 0, no pattern), 500 units from the eye, is wholly the fog's
// colour past the fog's end, half of it midway between start and end, and untouched before.
TEST_F(MapWaterMesaTest, TheProgramsFogByDepth) {
    const uint32_t surface = 0xFF2040C0;
    struct Case {
        float start, end, fog;
    } const cases[] = {{100, 200, 1.0f}, {400, 600, 0.5f}, {600, 800, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        GrDeviceSetFog(m_device, GrColor(FOG), c.start, c.end);
        const HGrTexture t[4] = {Solid(0xFF808080), Solid(surface), Solid(0x00FFFFFF), Solid(0xFF000000)};
        std::optional<ProgramCaps> caps;
        HGrMaterial water = WaterMaterial(3, t, &caps);
        ASSERT_NE(nullptr, water);
        const Vec4 zero = {0, 0, 0, 0};
        const std::vector<uint32_t> pixels =
            Draw(water, {{"waterAbsorption", zero}, {"waterFresnel", zero}, {"waterPattern", zero}});
        float want[3];
        for (uint32_t i = 0; i < 3; ++i)
            want[i] = c.fog * Byte(FOG, 16 - 8 * i) + (1 - c.fog) * Byte(surface, 16 - 8 * i);
        EXPECT_LE(MaxDiff({pixels[SIZE * SIZE / 2 + SIZE / 2]}, want), 2u)
            << std::hex << pixels[SIZE * SIZE / 2 + SIZE / 2];
        HandleClose(reinterpret_cast<HandleRec*>(m_model));
        m_model = nullptr;
    }
}

}  // namespace
