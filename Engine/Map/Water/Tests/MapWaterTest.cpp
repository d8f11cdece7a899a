// The water on the recording graphics back end: technique choice, refusals that stay, generated
// textures, reflection sizes, the chunk, drawing and the environment's hand-over.
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Water/MapWaterInt.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the water through a device whose back end records commands instead of drawing, then reads
// the water's own fields to see what was built. Plain tests call the pure size, texel and chunk
// functions and need no device. Fixture tests build parameters with Technique, pass them through
// Update, and check the flag, technique, textures and texture matrices that result. The device's
// metrics, the water's global state and the current transforms outlive a single call, so SetUp
// resets the water's state, SetCaps rewrites the metrics, and tests that change transforms reset
// them at their end.
constexpr uint32_t ALL_CAPS = 0x07B3C1F1u | 0x200u;

class MapWaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The wave phases live in global state, so a test that expects them to start at zero needs
        // them cleared of what an earlier test left.
        MapWaterState() = MapWaterGlobals{};
        m_device = GrDeviceCreate(m_rec.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        SetCaps(ALL_CAPS);
        m_rec.Clear();
    }
    // The metrics take effect once the mode is set and the device validated again, which is why
    // the last check reads the word back. The screen size returns to 1920 x 1080 here too, and the
    // test that shrinks the screen relies on that. A failed ASSERT leaves only this helper, not
    // the calling test.
    void SetCaps(uint32_t caps) {
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1920);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 1080);
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
        ASSERT_EQ(caps, GrDeviceGetMetric(nullptr, GR_METRIC_CAPS));
    }
    void TearDown() override {
        // The water goes before the device its textures and models were made on. Tests that
        // replace m_water free the old one first, so exactly one is left to free here.
        MapWaterFree(m_water);
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    uint32_t Update(const MapWaterParams& p, float elapsed = 0.1f) {
        // 7 is neither answer the tests expect, so an update that leaves the flag unwritten cannot
        // pass for 0 or 1.
        uint32_t flag = 7;
        const uint8_t sun[3] = {0x80, 0xff, 0xff};
        MapWaterUpdate(m_water, elapsed, Vec3{0, 0, 0}, Vec3{1, 0, 0}, sun, p, &flag);
        return flag;
    }
    // Sets just the three values that choose a technique and leaves the rest at their defaults.
    // For t = 4 values[6] is 0.5 and values[7] is 1; for t = 2 both are 0 and values[2] is 1; for
    // t = 1 all three are 0.
    static MapWaterParams Technique(uint32_t t) {
        MapWaterParams p = MapWaterGetDefaultParams();
        p.values[6] = t >= 3 ? 0.5f : 0.0f;
        p.values[7] = t == 4 ? 1.0f : 0.0f;
        p.values[2] = t == 2 ? 1.0f : 0.0f;
        return p;
    }

    Testing::FakeClock m_clock;
    Testing::GrRecorder m_rec{GR_INTERFACE_DX9};
    HGrDevice m_device = nullptr;
    // Made while the fixture is constructed, before SetUp has created a device; the device objects
    // come with the first Update.
    CMapWater* m_water = MapWaterCreate();
};

TEST(MapWaterTechniqueTest, ParametersAskForATechnique) {
    struct Case {
        float v2, v6, v7;
        uint32_t technique;
    };
    // A positive values[6] leads to 3 or 4, and values[7] decides between them. Otherwise
    // values[2] decides between 1 and 2. The last two rows show that values[7] has no say without
    // a positive values[6], and that a negative one counts as none.
    const Case cases[] = {{0, 0.5f, 1, 4}, {0, 0.5f, 0, 3}, {1, 0, 0, 2},
                          {0, 0, 0, 1},    {1, 0, 1, 2},    {0, -1, 1, 1}};
    for (const Case& c : cases) {
        MapWaterParams p = MapWaterGetDefaultParams();
        p.values[2] = c.v2;
        p.values[6] = c.v6;
        p.values[7] = c.v7;
        EXPECT_EQ(c.technique, MapWaterWantedTechnique(p)) << c.v2 << " " << c.v6 << " " << c.v7;
    }
    EXPECT_EQ(3u, MapWaterWantedTechnique(MapWaterGetDefaultParams()));
}

TEST(MapWaterTextureTest, GeneratedTexelsFollowTheirFormulas) {
    EXPECT_EQ(255, MapWaterFresnelTexel(0, 256));
    // 255 / 1.5^8 is 9.95, so the 9 shows that texels are cut down, not rounded.
    EXPECT_EQ(9, MapWaterFresnelTexel(128, 256));
    EXPECT_EQ(1, MapWaterFresnelTexel(255, 256));  // 255 / (1.996^8) = 1.00...
    int8_t vu[2];
    MapWaterPerturbationTexel(128, 128, 256, 256, 0, vu);
    EXPECT_EQ(112, vu[0]);
    EXPECT_EQ(0, vu[1]);
    MapWaterPerturbationTexel(64, 64, 128, 128, 1, vu);  // the same point one level down: 0.75 x
    EXPECT_EQ(84, vu[0]);
    EXPECT_EQ(255, MapWaterSpecularTexel(128, 128, 256, 256));
    EXPECT_EQ(0, MapWaterSpecularTexel(0, 0, 256, 256));
    // Halfway out to the glint's edge: 255 / 2^8.
    EXPECT_EQ(0, MapWaterSpecularTexel(128 + 77, 128, 256, 256));
    // 38 texels are 0.148 of the width, about a quarter of the way to the edge at 0.6, which gives
    // 255 x 0.7526^8 = 26.2 and so 26. The 77 texel case above comes to 0.98 and is cut to 0.
    EXPECT_EQ(uint8_t(floorf(255.0f * powf(1.0f - (38.0f / 256.0f) / 0.6f, 8))),
              MapWaterSpecularTexel(128 + 38, 128, 256, 256));
}

TEST(MapWaterReflectionTest, TheTargetIsSizedByPowersOfTwoAndCapped) {
    struct Case {
        uint32_t w, h, quality, memory, outW, outH;
    };
    const uint32_t big = 0x4000000u;
    // One byte less than the memory limit gives quality 1 the size of quality 0. A screen
    // dimension of 1 gives 0 x 0, which means there is no target to make. The very wide 4096 x 8
    // screen ends at 64 x 8, eight to one.
    const Case cases[] = {
        {1920, 1080, 0, big, 512, 256}, {1920, 1080, 1, big, 1024, 512}, {1920, 1080, 1, big - 1, 512, 256},
        {1, 1080, 1, big, 0, 0},        {640, 1, 0, big, 0, 0},          {300, 2000, 1, big, 256, 256},
        {4096, 8, 1, big, 64, 8},       {800, 600, 0, big, 256, 256},
    };
    for (const Case& c : cases) {
        // Starting at 99 shows that both outputs are written, also when the answer is 0.
        uint32_t w = 99, h = 99;
        MapWaterReflectionSize(c.w, c.h, c.quality, c.memory, &w, &h);
        EXPECT_EQ(c.outW, w) << c.w << "x" << c.h << " q" << c.quality;
        EXPECT_EQ(c.outH, h) << c.w << "x" << c.h << " q" << c.quality;
    }
}

TEST(MapWaterChunkTest, TheChunkSetsTheReflectionQuality) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t quality;
    };
    // A first little-endian word of 1 followed by a byte of 1 gives quality 1. An empty chunk also
    // gives 1, while a chunk that ends after the word, or one whose word is 2, gives 0.
    const Case cases[] = {
        {{}, 1}, {{1, 0, 0, 0}, 0}, {{1, 0, 0, 0, 1}, 1}, {{1, 0, 0, 0, 0}, 0}, {{2, 0, 0, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        // An empty vector may hand over a null data pointer, so the loader must go by the size.
        CMapWater* w = MapWaterLoad(uint32_t(c.bytes.size()), c.bytes.data(), nullptr, 0);
        EXPECT_EQ(c.quality, w->reflectQuality) << c.bytes.size();
        MapWaterFree(w);
    }
}

TEST(MapWaterChunkTest, MissingOrEmptyNoiseNamesUseTheGreyTextureAndLogOnce) {
    Testing::LogCapture log;
    // The explicit length is needed because construction from a bare literal would stop at the
    // first zero: 5 + 1 + 5 + 1 characters and the empty name's zero make 13.
    const std::u16string names = std::u16string(u"a.dds\0b.dds\0\0", 13);
    const uint8_t chunk[5] = {1, 0, 0, 0, 0};
    CMapWater* w = MapWaterLoad(5, chunk, names.data(), uint32_t(names.size()));
    EXPECT_EQ(std::u16string(u"a.dds"), std::u16string(w->noiseNames[0]));
    EXPECT_EQ(std::u16string(u"b.dds"), std::u16string(w->noiseNames[1]));
    for (uint32_t i = 2; i < MAP_WATER_NOISE_TEXTURES; ++i)
        EXPECT_EQ(nullptr, w->noiseNames[i]);
    // Counts the lines instead of looking for one, as many slots are without a name and the
    // message must not repeat for each. The count is taken before the later loads can add their
    // own.
    uint32_t lines = 0;
    for (const Testing::LogLine& line : log.Lines())
        lines += line.text.find("noise texture names are missing") != std::string::npos;
    EXPECT_EQ(1u, lines);
    MapWaterFree(w);
    // A list without a bound (as the map hands it over) ends at its empty name: nothing past it
    // is read (the exactly sized copy lets the address checker see a read past it).
    const std::u16string ended = std::u16string(u"a.dds\0\0", 7);
    // A u16string keeps a zero after its last character, which would hide a read one past the end;
    // the bare array has none.
    std::unique_ptr<char16_t[]> exact(new char16_t[ended.size()]);
    memcpy(exact.get(), ended.data(), ended.size() * sizeof(char16_t));
    w = MapWaterLoad(5, chunk, exact.get(), 0xffffffffu);
    EXPECT_EQ(std::u16string(u"a.dds"), std::u16string(w->noiseNames[0]));
    EXPECT_EQ(nullptr, w->noiseNames[1]);
    MapWaterFree(w);
    // An unterminated list is cut at its bound.
    const char16_t open[3] = {u'x', u'y', u'z'};
    w = MapWaterLoad(5, chunk, open, 3);
    // The unfinished name is dropped whole; it does not become "xyz".
    EXPECT_EQ(nullptr, w->noiseNames[0]);
    MapWaterFree(w);
}

// Each technique keeps the textures it draws with, and its materials are made without an error.
TEST_F(MapWaterTest, EachTechniqueKeepsOnlyTheTexturesItNeeds) {
    Testing::LogCapture log;
    struct Case {
        uint32_t technique;
        bool reflection, color, noise, perturbation, fresnel, specular;
    };
    const Case cases[] = {
        {1, true, true, true, false, false, false},
        {2, true, true, false, true, false, false},
        {3, true, false, false, true, true, false},
        {4, true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        // A refusal stays with its water object, so each case starts with a new one and cannot
        // inherit the previous case's state.
        MapWaterFree(m_water);
        m_water = MapWaterCreate();
        EXPECT_EQ(1u, Update(Technique(c.technique)));
        // Had the water stepped down, the texture checks below would judge a different technique,
        // so the test stops here.
        ASSERT_EQ(c.technique, m_water->technique);
        EXPECT_EQ(c.reflection, m_water->reflection != nullptr) << c.technique;
        EXPECT_EQ(c.color, m_water->colorTexture != nullptr) << c.technique;
        EXPECT_EQ(c.noise, m_water->noise[31] != nullptr) << c.technique;
        EXPECT_EQ(c.perturbation, m_water->perturbation != nullptr) << c.technique;
        EXPECT_EQ(c.fresnel, m_water->fresnel != nullptr) << c.technique;
        EXPECT_EQ(c.specular, m_water->specular != nullptr) << c.technique;
        EXPECT_NE(nullptr, m_water->pattern);
        EXPECT_NE(nullptr, m_water->model);
        EXPECT_EQ(0u, log.Count(LOG_ERROR))
            << c.technique << ": " << (log.Lines().empty() ? "" : log.Lines()[0].text);
        // Each case must count only its own errors.
        log.Clear();
    }
    EXPECT_NE(nullptr, m_water->material[0]);
}

TEST_F(MapWaterTest, TheDefaultRecordDrawsTechniqueThreeWithAReflection) {
    // With programs (0x200) and with the built-in material data (the GL back end's word).
    for (uint32_t caps : {ALL_CAPS, 0x07B3C1F1u}) {
        SetCaps(caps);
        MapWaterFree(m_water);
        m_water = MapWaterCreate();
        EXPECT_EQ(1u, Update(MapWaterGetDefaultParams())) << std::hex << caps;
        EXPECT_EQ(3u, m_water->technique) << std::hex << caps;
    }
    // The colour constants are (red, green, blue, alpha) / 255 of the colour words.
    uint32_t count = 0;
    const float* values = nullptr;
    // Reads the device's constant table, four floats for each constant id, as the last update left
    // it. Both ids are checked against the count before they index the table.
    IGrDeviceGetConstants(Testing::GrDeviceIdForTest(m_device), &count, &values);
    const uint32_t absorption = GrMaterialConstantGetId("waterAbsorption");
    const uint32_t fresnel = GrMaterialConstantGetId("waterFresnel");
    ASSERT_LT(absorption, count);
    ASSERT_LT(fresnel, count);
    const float want[4] = {128 / 255.0f, 176 / 255.0f, 208 / 255.0f, 192 / 255.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(want[i], values[4 * absorption + i]) << i;
        EXPECT_EQ(0.5f, values[4 * fresnel + i]) << i;
    }
    EXPECT_EQ(512u, m_water->reflectionWidth);  // low quality on a 1920 x 1080 screen
    EXPECT_EQ(256u, m_water->reflectionHeight);
}

TEST_F(MapWaterTest, ARefusedTechniqueStepsDownAndStaysRefused) {
    // Every material validation now fails, so one update asks for 2, falls to 1, then to 0, and
    // marks both as refused.
    m_rec.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
    EXPECT_EQ(0u, Update(Technique(2)));
    EXPECT_EQ(0u, m_water->technique);
    EXPECT_EQ(0u, m_water->allowed[2]);
    EXPECT_EQ(0u, m_water->allowed[1]);
    // From here validation would succeed, so staying at technique 0 can only come from the
    // remembered refusal. The unchanged model handle shows that nothing was rebuilt either.
    m_rec.failTypes.clear();
    // Still refused: asking again for 2 keeps technique 0 built.
    HGrModel model = m_water->model;
    Update(Technique(2));
    EXPECT_EQ(0u, m_water->technique);
    EXPECT_EQ(model, m_water->model);
}

TEST_F(MapWaterTest, AScreenWithoutSizeWaitsForItsReflectionTarget) {
    // A width of 1 gives a 0 x 0 reflection size. That is a passing condition and not a refusal,
    // so the water falls back to technique 0 but leaves allowed[3] set, and can climb again once
    // the size returns.
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1);
    ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
    EXPECT_EQ(0u, Update(MapWaterGetDefaultParams()));
    EXPECT_EQ(0u, m_water->technique);
    EXPECT_EQ(1u, m_water->allowed[3]);  // not refused
    EXPECT_EQ(0u, Update(MapWaterGetDefaultParams()));
    EXPECT_EQ(1u, m_water->builds);  // waits quietly: nothing is built again
    SetCaps(ALL_CAPS);               // the screen has its size again
    EXPECT_EQ(1u, Update(MapWaterGetDefaultParams()));
    EXPECT_EQ(3u, m_water->technique);
    EXPECT_EQ(2u, m_water->builds);
}

// Rows of a texture matrix applied to a view-space point, divided by the third.
void Lookup(const GrMatrix& m, const Vec3& p, float out[2]) {
    float r[3];
    for (uint32_t i = 0; i < 3; ++i)
        r[i] = m.m[i][0] * p.x + m.m[i][1] * p.y + m.m[i][2] * p.z + m.m[i][3];
    // The caller must pick a point whose third row is not 0; an orthographic lookup gives 1 there.
    out[0] = r[0] / r[2];
    out[1] = r[1] / r[2];
}

TEST_F(MapWaterTest, TheReflectionIsLookedUpWhereTheSurfaceLandsOnTheScreen) {
    // A 200 x 100 view at depth 1000: a view-space point (x, y, 1000) lands at x / 100, y / 50.
    const GrRect far = {-100, -50, 100, 50};
    // The projection has to be in place before Update, since the lookup matrix is derived from it.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, 1000.0f);
    // For (50, 25, 1000) the screen position is (0.5, 0.5), so u = 0.5 + 0.25 and v = 0.5 - 0.25,
    // with v running downwards. The last point is twice as far out and twice as deep and must give
    // the same result, which fails without the division by depth.
    const struct {
        Vec3 view;
        float u, v;
    } cases[] = {{{0, 0, 1000}, 0.5f, 0.5f},
                 {{50, 25, 1000}, 0.75f, 0.25f},
                 {{-100, -50, 1000}, 0.0f, 1.0f},
                 {{100, 50, 2000}, 0.75f, 0.25f}};
    for (uint32_t t : {1u, 2u, 4u}) {
        SCOPED_TRACE(t);
        MapWaterFree(m_water);
        m_water = MapWaterCreate();
        Update(Technique(t));
        ASSERT_EQ(t, m_water->technique);
        GrMatrix m;
        // Texture transform 1 carries the reflection lookup in these techniques.
        ASSERT_TRUE(Testing::GrModelTextureTransformForTest(m_water->model, 1, &m));
        for (const auto& c : cases) {
            float uv[2];
            Lookup(m, c.view, uv);
            EXPECT_NEAR(c.u, uv[0], 1e-5f);
            EXPECT_NEAR(c.v, uv[1], 1e-5f);
        }
    }
    // An orthographic projection has no division: w is 1.
    const GrRect rect = {-32, -32, 32, 32};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
    float uv[2];
    // 16 / 32 gives u = 0.5 + 0.25, and -16 / 32 gives v = 0.5 + 0.25. The depth of 500 must not
    // matter.
    Lookup(MapWaterScreenLookup(), Vec3{16, -16, 500}, uv);
    EXPECT_NEAR(0.75f, uv[0], 1e-6f);
    EXPECT_NEAR(0.75f, uv[1], 1e-6f);
    // The transforms are global, so they are put back for the tests that follow.
    Testing::GrTransformResetForTest();
}

TEST_F(MapWaterTest, TheGlintCentresOnTheSunsMirroredPoint) {
    const GrRect far = {-100, -50, 100, 50};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &far, 1000.0f);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // The texture's centre sits on the point's screen position; 1 / (2 x size) scales about it.
    const GrMatrix glint = MapWaterGlintLookup(Vec3{50, 25, 1000}, 5.0f);
    float s[2];
    Lookup(glint, Vec3{50, 25, 1000}, s);
    EXPECT_NEAR(0.5f, s[0], 1e-5f);
    EXPECT_NEAR(0.5f, s[1], 1e-5f);
    Lookup(glint, Vec3{70, 25, 1000}, s);  // 0.1 of the screen to the right
    EXPECT_NEAR(1.0f, s[0], 1e-5f);
    EXPECT_NEAR(0.5f, s[1], 1e-5f);
    float screen[2];
    // A point behind the eye has no place on the screen, and the caller is told so by the result.
    EXPECT_FALSE(MapWaterProjectToScreen(Vec3{0, 0, -10}, screen));

    // Through the update: focus - radius x sun direction, mirrored in the surface.
    MapWaterParams p = Technique(4);
    // A size of 0.25 becomes the scale 1 / (2 x 0.25) = 2 that the expected matrix is built with
    // below.
    p.values[8] = 0.25f;
    uint32_t flag = 0;
    const uint8_t sun[3] = {0x80, 0xff, 0xff};
    const Vec3 focus = {10, 20, 1500}, dir = {0.0f, 0.0f, 0.5f};
    MapWaterUpdate(m_water, 0.1f, focus, dir, sun, p, &flag);
    ASSERT_EQ(4u, m_water->technique);
    // The direction has length 0.5 and is used as it is, so the sun point lies half a radius from
    // the focus. Mirroring turns a height z into 2 x surface - z. The view is the identity, so
    // world and view coordinates agree.
    const Vec3 mirrored = {10, 20, 2.0f * m_water->surface - (1500 - p.radius * 0.5f)};
    GrMatrix got;
    ASSERT_TRUE(Testing::GrModelTextureTransformForTest(m_water->model, 3, &got));
    const GrMatrix want = MapWaterGlintLookup(mirrored, 2.0f);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(want.m[r][c], got.m[r][c]) << r << "," << c;
    Testing::GrTransformResetForTest();
}

TEST_F(MapWaterTest, PlaneLayersFollowTheGroundNotTheCamera) {
    Update(Technique(1));
    ASSERT_EQ(1u, m_water->technique);
    const Vec3 world = {300, -200, 0};
    float first[2] = {};
    // The same ground point is looked up from two cameras. The first pass, known by eye.x == 0,
    // stores the coordinates and the second compares with them.
    for (const Vec3 eye : {Vec3{0, -500, 100}, Vec3{700, 40, 900}}) {
        const Vec3 target = {0, 0, 0}, up = {0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        // No time passes, so the layers do not drift between the passes and the camera is the only
        // difference.
        Update(Technique(1), 0.0f);
        GrMatrix m;
        ASSERT_TRUE(Testing::GrModelTextureTransformForTest(m_water->model, 0, &m));
        Vec3 view;
        GrMatrixTransformPoint(*GrTransformGet(GR_TRANSFORM_VIEW), &view, world);
        float uv[2];
        // Plane layers use the first two rows without a division, unlike the screen lookups.
        for (uint32_t i = 0; i < 2; ++i)
            uv[i] = m.m[i][0] * view.x + m.m[i][1] * view.y + m.m[i][2] * view.z + m.m[i][3];
        if (eye.x == 0) {
            memcpy(first, uv, sizeof uv);
        } else {
            EXPECT_NEAR(first[0], uv[0], 1e-4f);
            EXPECT_NEAR(first[1], uv[1], 1e-4f);
        }
    }
    Testing::GrTransformResetForTest();
}

TEST_F(MapWaterTest, WithoutPassesOnlyThePatternIsDrawn) {
    SetCaps(0);
    // With no capabilities at all, the request for 4 walks down through every technique, so all
    // four end up refused.
    EXPECT_EQ(0u, Update(Technique(4)));
    EXPECT_EQ(0u, m_water->technique);
    for (uint32_t t = 1; t <= 4; ++t)
        EXPECT_EQ(0u, m_water->allowed[t]);
    EXPECT_EQ(nullptr, m_water->reflection);
}

TEST_F(MapWaterTest, BothAlphasZeroDrawNothingAndNeedNoReflection) {
    MapWaterParams p = Technique(2);
    // The top byte of a colour word is its alpha.
    p.color0 &= 0x00ffffffu;
    p.color1 &= 0x00ffffffu;
    EXPECT_EQ(0u, Update(p));
    EXPECT_EQ(0u, m_water->drawn);
    MapModelList models;
    MapWaterAddRenderModel(m_water, &models);
    EXPECT_EQ(0u, models.Count());
    // An opaque pattern colour needs no reflection either, but draws.
    p = Technique(2);
    // A fully opaque pattern covers the reflection, so the flag stays 0 although the water is
    // drawn. The list was still empty, so the single model comes from this call.
    p.color1 |= 0xff000000u;
    EXPECT_EQ(0u, Update(p));
    MapWaterAddRenderModel(m_water, &models);
    EXPECT_EQ(1u, models.Count());
}

TEST_F(MapWaterTest, WavesLiftTheSurfaceAroundTheWaterLevel) {
    MapWaterParams p = Technique(1);
    p.level = 100.0f;
    p.values[0] = 3.0f;
    Update(p, 0.0f);
    // With no time elapsed the waves are at zero, and level 100 gives a surface of -100: the
    // surface carries the opposite sign of the level.
    EXPECT_EQ(-100.0f, MapWaterGetSurface(m_water));
    Update(p, 1.5f);
    const float speeds[3] = {0.28611958f, 0.93360853f, 2.32710576f};
    const float weights[3] = {0.75f, 0.5f, 0.25f};
    float s = 0.0f;
    for (uint32_t i = 0; i < 3; ++i)
        s += weights[i] * sinf(speeds[i] * 1.5f);
    // After 1.5 seconds the weighted sines add up to about 0.72, so the surface stands near 6 x
    // 0.72 - 100 = -95.68.
    EXPECT_NEAR(2.0f * s * 3.0f - 100.0f, MapWaterGetSurface(m_water), 1e-4f);
    // Phases are kept below a full turn, so they do not grow with running time.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_LT(MapWaterState().phase[i], 6.2831855f);
}

TEST_F(MapWaterTest, NoiseLayersCycleThirtyTwoTimesInThreeSeconds) {
    MapWaterParams p = Technique(1);
    Update(p, 0.0f);
    ASSERT_EQ(1u, m_water->technique);
    for (uint32_t layer = 0; layer < MAP_WATER_NOISE_TEXTURES; ++layer)
        EXPECT_NE(nullptr, m_water->material[layer]) << layer;
    // One layer lasts 3 / 32 of a second. Stopping at 5.5 layers keeps the expected 5 away from a
    // rounding edge.
    Update(p, 3.0f / 32.0f * 5.5f);
    EXPECT_EQ(5u, m_water->noiseLayer);
    p.values[1] = 0.0f;  // scale 0 stops the cycling
    // At normal speed one more second would move on by over ten layers, so staying at 5 is no
    // coincidence.
    Update(p, 1.0f);
    EXPECT_EQ(5u, m_water->noiseLayer);
}

TEST_F(MapWaterTest, NamesRadiusAndQualityDropWhatWasBuilt) {
    Update(Technique(2));
    ASSERT_NE(nullptr, m_water->model);
    // A changed name drops the built objects at once, and the next Update builds them again.
    MapWaterSetPatternFile(m_water, u"pattern.dds");
    EXPECT_EQ(nullptr, m_water->model);
    EXPECT_EQ(MAP_WATER_NOTHING, m_water->technique);
    Update(Technique(2));
    MapWaterSetReflectQuality(m_water, 0);  // unchanged: kept
    EXPECT_NE(nullptr, m_water->model);
    MapWaterSetReflectQuality(m_water, 1);
    EXPECT_EQ(nullptr, m_water->model);
    // 0 and 1 are the only valid qualities; anything else asserts.
    EXPECT_ASSERT(MapWaterSetReflectQuality(m_water, 2),
                  "No valid case for switch variable 'm_reflectQuality'");
    MapWaterParams p = Technique(2);
    // The radius has no setter here: it arrives with the parameters and is taken over during
    // Update.
    p.radius = 1000.0f;
    Update(p);
    EXPECT_EQ(1000.0f, m_water->radius);
}

TEST_F(MapWaterTest, TheReflectionPassDrawsIntoTheTargetAndReturns) {
    Update(Technique(2));
    ASSERT_NE(nullptr, m_water->reflection);
    // Drops what the update recorded, so the recorder holds the reflection pass alone. The model
    // list stays empty, so the pass must also work with nothing to reflect.
    m_rec.Clear();
    MapModelList models;
    MapWaterRenderReflection(m_water, &models);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(0u, m_rec.malformedStreams);
}

}  // namespace
