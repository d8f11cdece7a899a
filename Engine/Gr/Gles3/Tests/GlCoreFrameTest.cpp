// Whole frames through the real graphics core: geosets, models, a colour material, the camera and
// the draw batches the core writes, drawn on llvmpipe and read back.
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrFont.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"

#include <cstdlib>
#include <vector>

namespace GlCoreFrameTest {

template <class H>
void Close(H handle) {
    HandleClose(reinterpret_cast<HandleRec*>(handle));
}

GlApi s_real;
uint32_t s_uploads;
void CountUpload(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    ++s_uploads;
    s_real.glBufferSubData(target, offset, size, data);
}

class GlCoreFrames : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(64, 64);
        Testing::GrTransformResetForTest();
        const Vec3 eye{0, 0, -10}, target{0, 0, 0}, up{0, 1, 0};
        const GrRect farRect{-50, -50, 50, 50};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &farRect, 100.0f);
        s_real = g_gl;
        g_gl.glBufferSubData = &CountUpload;
        s_uploads = 0;
    }
    void TearDown() override {
        g_gl = s_real;
        GrDeviceFlush(m_device);
        for (HGrModel model : m_models)
            Close(model);
        for (HGrGeoset geoset : m_geosets)
            Close(geoset);
        for (HGrMaterial material : m_materials)
            Close(material);
        GrDeviceFlush(m_device);
        Testing::GrTransformResetForTest();
        GlDeviceTest::TearDown();
    }
    // A triangle over the middle of the view, at z 5 in front of the camera, of one colour.
    HGrModel Triangle(GrColor color) {
        const Vec3 positions[3] = {{-6, -6, 5}, {0, 6, 5}, {6, -6, 5}};
        uint16_t indices[3] = {0, 1, 2};
        m_geosets.push_back(GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(positions), 3, indices, 0));
        return Model(m_geosets.back(), color);
    }
    HGrModel Model(HGrGeoset geoset, GrColor color) {
        m_materials.push_back(GrMaterialCreateColor(color));
        HGrModel model = GrModelCreate(1, &geoset, &m_materials.back(), nullptr, nullptr);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (uint32_t i = 0; i < Testing::GrModelTransformCountForTest(model); ++i)
            GrModelSetTransform(model, i);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetFrustumCurrent(model);
        m_models.push_back(model);
        return model;
    }
    uint32_t Frame(HGrModel model, GrColor background = 0xFF000000) {
        std::vector<uint32_t> pixels;
        const uint32_t width = Frame(model, background, &pixels);
        return pixels[(pixels.size() / width / 2) * width + width / 2];
    }
    uint32_t Frame(HGrModel model, GrColor background, std::vector<uint32_t>* pixels) {
        GrDeviceClear(m_device, 7, background);
        GrDeviceRender(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        const uint32_t width = Capture(pixels);
        GrDeviceEndFrame(m_device);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return width;
    }
    static void ExpectRgb(uint32_t pixel, uint32_t rgb) {
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), int((rgb >> 16) & 0xFF), 2) << std::hex << pixel;
        EXPECT_NEAR(int((pixel >> 8) & 0xFF), int((rgb >> 8) & 0xFF), 2) << std::hex << pixel;
        EXPECT_NEAR(int(pixel & 0xFF), int(rgb & 0xFF), 2) << std::hex << pixel;
    }

    std::vector<HGrModel> m_models;
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrMaterial> m_materials;
};

TEST_F(GlCoreFrames, AColouredTriangleDrawsAndStaysOnTheDeviceAcrossFrames) {
    HGrModel model = Triangle(0xFF40C080);
    const uint32_t first = Frame(model);
    EXPECT_NEAR(int((first >> 16) & 0xFF), 0x40, 2);
    EXPECT_NEAR(int((first >> 8) & 0xFF), 0xC0, 2);
    EXPECT_NEAR(int(first & 0xFF), 0x80, 2);
    EXPECT_EQ(s_uploads, 2u) << "vertices and indices, once";
    const uint32_t second = Frame(model);
    EXPECT_EQ(second & 0xFFFFFF, first & 0xFFFFFF);
    EXPECT_EQ(s_uploads, 2u) << "the geoset is drawn from its cache";
    // Closing the geoset reaches the back end, which lets its allocations go.
    ASSERT_NE(Context()->geosetArrays, nullptr);
    uint32_t cached = 0;
    for (uint32_t i = 0; i < Context()->geosetArrays->Count(); ++i)
        cached += (*Context()->geosetArrays)[i].cachedVertex != nullptr;
    EXPECT_EQ(cached, 1u);
    Close(model);
    Close(m_geosets.back());
    m_models.clear();
    m_geosets.clear();
    GrDeviceFlush(m_device);
    cached = 0;
    for (uint32_t i = 0; i < Context()->geosetArrays->Count(); ++i)
        cached += (*Context()->geosetArrays)[i].cachedVertex != nullptr;
    EXPECT_EQ(cached, 0u);
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlCoreFrames, DynasetsAreWrittenEveryFrame) {
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
    auto* positions = static_cast<Vec3*>(GrDynasetLockVertices(dynaset, 3));
    positions[0] = {-6, -6, 5};
    positions[1] = {0, 6, 5};
    positions[2] = {6, -6, 5};
    GrDynasetUnlockVertices(dynaset, Vec3{-6, -6, 5}, Vec3{6, 6, 5});
    const uint16_t indices[3] = {0, 1, 2};
    GrDynasetSetIndices(dynaset, 3, indices);
    m_geosets.push_back(reinterpret_cast<HGrGeoset>(dynaset));
    HGrModel model = Model(m_geosets.back(), 0xFF2080FF);
    for (uint32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const uint32_t centre = Frame(model);
        EXPECT_NEAR(int((centre >> 16) & 0xFF), 0x20, 2);
        EXPECT_NEAR(int((centre >> 8) & 0xFF), 0x80, 2);
        EXPECT_NEAR(int(centre & 0xFF), 0xFF, 2);
        EXPECT_EQ(s_uploads, 2u * (frame + 1)) << "indices and vertices, every frame";
    }
    EXPECT_NE(Context()->dynasetArrays, nullptr);
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlCoreFrames, GroupsPastTheBonesOfAVertexShaderAreSkinnedOnTheCpu) {
    // 71 groups of one triangle each, all on the model's first transform; a shader holds 67.
    m_geosets.push_back(Testing::GrGeosetOfGroups(71, 6, 5));
    HGrModel model = Model(m_geosets.back(), 0xFFC04020);
    for (uint32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const uint32_t centre = Frame(model);
        EXPECT_NEAR(int((centre >> 16) & 0xFF), 0xC0, 2);
        EXPECT_NEAR(int(centre & 0xFF), 0x20, 2);
    }
    // The vertices went up in both frames, the indices once.
    EXPECT_EQ(s_uploads, 3u);
}

TEST_F(GlCoreFrames, AHalfOpaqueModelBlendsOverTheFrame) {
    // The translucent pass of a textured model: one white layer drawn blended over the frame,
    // its alpha the layer's (with diffuse for a loaded first layer) times the model's.
    const uint32_t background = 0xFF204080;
    const uint32_t expected = 0x909FBF;  // white at 128/255 over the background
    struct Case {
        uint32_t op, argBits;
    } cases[] = {{0, 0x221}, {13, 0x203}};
    const Vec3 positions[3] = {{-6, -6, 5}, {0, 6, 5}, {6, -6, 5}};
    uint16_t indices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(positions), 3, indices, 0);
    m_geosets.push_back(geoset);
    HGrTexture white = GrTextureCreateColor(0xFFFFFFFF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argBits);
        const uint32_t bufferOp = 7, stageCount = 1, texFlags = 0;
        const int32_t array = 0, transform = -1;
        m_materials.push_back(GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &c.argBits, &white, &c.op,
                                                     &c.op, &texFlags, &array, &transform, 0, 15));
        ASSERT_NE(m_materials.back(), nullptr);
        HGrModel model = GrModelCreate(1, &geoset, &m_materials.back(), nullptr, nullptr);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (uint32_t i = 0; i < Testing::GrModelTransformCountForTest(model); ++i)
            GrModelSetTransform(model, i);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetFrustumCurrent(model);
        m_models.push_back(model);
        GrModelSetAlpha(model, 128);
        ExpectRgb(Frame(model, background), expected);
        GrModelSetAlpha(model, 255);
        ExpectRgb(Frame(model, background), 0xFFFFFF);
    }
    HandleClose(reinterpret_cast<HandleRec*>(white));
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

// A clear of the depth turns its writes on; a picture drawn after it that writes no depth (a
// background in the first sort group, flags 448) leaves the depth as cleared, so what the same
// pass draws behind it still shows. Each frame ends with a draw that writes no depth: the next
// clear must not leave the draw code believing the writes still off.
TEST_F(GlCoreFrames, ADepthClearLeavesAPictureThatWritesNoDepthFromHidingWhatIsDrawnBehindIt) {
    constexpr GrColor BACKGROUND = 0xFF2060C0, FIGURE = 0xFFE08020;
    // The background: near the camera, over the whole view, drawn first and writing no depth.
    const Vec3 nearCorners[4] = {{-60, -60, 2}, {60, -60, 2}, {60, 60, 2}, {-60, 60, 2}};
    uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    m_geosets.push_back(GrGeosetCreate(4, GR_FVF_POSITION, const_cast<Vec3*>(nearCorners), 6, quad, 0));
    HGrTexture colour = GrTextureCreateColor(BACKGROUND);
    const uint32_t op = 0, layerFlags = 384;
    m_materials.push_back(GrMaterialCreate(1, &colour, &op, &layerFlags, nullptr, nullptr, 448, 1));
    HandleClose(reinterpret_cast<HandleRec*>(colour));
    HGrModel background = GrModelCreate(1, &m_geosets.back(), &m_materials.back(), nullptr, nullptr);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (uint32_t i = 0; i < Testing::GrModelTransformCountForTest(background); ++i)
        GrModelSetTransform(background, i);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetFrustumCurrent(background);
    m_models.push_back(background);
    // The figure: farther away, in the default group, depth-tested.
    HGrModel figure = Triangle(FIGURE);
    const HGrModel both[2] = {background, figure};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        GrDeviceClear(m_device, 7, 0xFF000000);
        GrDeviceRender(m_device, 2, both, 0);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> pixels;
        const uint32_t width = Capture(&pixels);
        // The figure in the middle, the background in a corner.
        ExpectRgb(pixels[(pixels.size() / width / 2) * width + width / 2], FIGURE & 0xFFFFFF);
        ExpectRgb(pixels[width + 1], BACKGROUND & 0xFFFFFF);
        // The frame ends with a draw that writes no depth, as an interface over a scene does.
        GrDeviceRender(m_device, 1, &background, 0);
        GrDeviceEndFrame(m_device);
        ASSERT_TRUE(GrDeviceFlush(m_device));
    }
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlCoreFrames, TextModelsTakeTheModelsColour) {
    HGrFont font = GrFontCreateDefault();
    const float pos[3] = {-8, -4, 5};
    const GrRect clip{-1000, -1000, 1000, 1000};
    auto text = [&](GrColor color) {
        const std::u16string line = u"WWWW";
        HGrModel model =
            GrFontCreateTextModel(font, line.data(), uint32_t(line.size()), 8, pos, &clip, &color, 0);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        for (uint32_t i = 0; i < Testing::GrModelTransformCountForTest(model); ++i)
            GrModelSetTransform(model, i);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetFrustumCurrent(model);
        m_models.push_back(model);
        return model;
    };
    // The brightest pixel stands inside a glyph, where the coverage is full.
    auto brightest = [&](HGrModel model) {
        std::vector<uint32_t> pixels;
        Frame(model, 0xFF000000, &pixels);
        uint32_t best = 0;
        auto sum = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
        for (uint32_t p : pixels)
            if (sum(p) > sum(best))
                best = p;
        return best;
    };
    // Coloured by the build (the sheets hold four bits a channel), by the model before its first
    // frame, and by the model again afterwards.
    ExpectRgb(brightest(text(0xFF22BB44)), 0x22BB44);
    HGrModel white = text(0xFFFFFFFF);
    GrModelSetColor(white, 0xFFC02080);
    ExpectRgb(brightest(white), 0xC02080);
    GrModelSetColor(white, 0xFF40C0FF);
    ExpectRgb(brightest(white), 0x40C0FF);
    // A shader metric remakes the fragment state; the colour is sent again, not taken as kept.
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, 14, 1);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    ExpectRgb(brightest(white), 0x40C0FF);
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
    GrDeviceFlush(m_device);
    for (HGrModel model : m_models)
        Close(model);
    m_models.clear();
    GrFontClose(font);
}

// A textured rectangle under the identity projection, the way a full-target copy is drawn. That
// projection is a perspective one whose w is the depth: a rectangle of (-1/1024 .. 1/1024) at depth
// 1/1024 spans the view exactly, and a 64 x 64 texture on a 64 x 64 view shows each texel on its own
// pixel; one of (-1 .. 1) at that depth is 1024 times the view and shows only the texture's middle.
// Material flag 0x2000000 samples half a texel up and to the left, so at one texel a pixel each
// pixel takes the four texels round its corner alike.
TEST_F(GlCoreFrames, ATexturedRectangleUnderTheIdentityProjectionSpansTheViewTexelForPixel) {
    constexpr uint32_t kSide = 64;
    std::vector<uint32_t> checker(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            checker[y * kSide + x] = (x + y) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(checker.data())};
    HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB_8888, {kSide, kSide}, 1, 0);
    ASSERT_NE(nullptr, texture);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    constexpr float kNear = 1.0f / 1024.0f;
    enum Look { CHECKER, GREY, ONE_COLOUR };
    struct Case {
        float half;
        uint32_t materialFlags;
        Look look;
    } cases[] = {
        {kNear, 0x3E0, CHECKER},
        {kNear, 0x20003E0, GREY},
        {1.0f, 0x3E0, ONE_COLOUR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "half size " << c.half << ", flags " << std::hex << c.materialFlags);
        const uint32_t op = 0, layerFlags = 0;
        m_materials.push_back(
            GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, c.materialFlags, 0));
        ASSERT_NE(nullptr, m_materials.back());
        HGrModel model =
            GrModelCreateRect(GrRect{-c.half, -c.half, c.half, c.half}, kNear, 1, m_materials.back());
        ASSERT_NE(nullptr, model);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelSetFrustumCurrent(model);
        m_models.push_back(model);
        std::vector<uint32_t> pixels;
        const uint32_t width = Frame(model, 0xFF0000FF, &pixels);
        ASSERT_EQ(kSide, width);
        ASSERT_EQ(size_t(kSide) * kSide, pixels.size());
        const auto grey = [](uint32_t pixel) { return int(pixel >> 8 & 0xFF); };
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                const uint32_t pixel = pixels[y * kSide + x];
                // Grey all through: nothing of the blue background shows.
                bool right = int(pixel & 0xFF) == grey(pixel) && int(pixel >> 16 & 0xFF) == grey(pixel);
                if (c.look == CHECKER) {
                    // Black or white, the opposite of the pixels to its right and below.
                    right = right && (grey(pixel) < 8 || grey(pixel) > 247);
                    if (x + 1 < kSide)
                        right = right && std::abs(grey(pixels[y * kSide + x + 1]) - grey(pixel)) > 240;
                    if (y + 1 < kSide)
                        right = right && std::abs(grey(pixels[(y + 1) * kSide + x]) - grey(pixel)) > 240;
                } else if (c.look == GREY) {
                    right = right && std::abs(grey(pixel) - 0x80) <= 4;
                } else {
                    right = right && std::abs(grey(pixel) - grey(pixels[32 * kSide + 32])) <= 4;
                }
                if (!right && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixel;
            }
        }
        EXPECT_EQ(0u, wrong);
    }
    HandleClose(reinterpret_cast<HandleRec*>(texture));
    EXPECT_EQ(g_gl.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace GlCoreFrameTest
