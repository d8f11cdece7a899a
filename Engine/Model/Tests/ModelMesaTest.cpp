// Model instances drawn through the real graphics core and the GL ES back end on llvmpipe: a mesh
// the model file writer made and the placeholder prism of a model that did not load cover the
// pixels their geometry predicts; slots, effects, opacity and tints give the colours their
// materials predict, as ImageMagick's compare reads the picture.
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelImpostor.h"
#include "Engine/Model/ModelTex.h"
#include "Engine/Model/Tests/ModelInstFixture.h"
#include "Testing/AmetWriter.h"
#include "Testing/TempArchive.h"
#include "Testing/TestImages.h"
#include "tools/PregameSceneGen.h"
#include "tools/VhServerModels.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using Testing::ModelFileWriter;

namespace {

constexpr uint32_t SIZE = 128;
constexpr uint32_t BACKGROUND = 0xFF203040;

// A quad in the plane y = 0 facing the camera from either side: both windings of two triangles.
ModelFileWriter Quad(float x0, float x1, float z0, float z1) {
    ModelFileWriter w = ModelTesting::Drawable();
    Testing::ModelGeosetDesc set;
    const float positions[12] = {x0, 0, z0, x1, 0, z0, x0, 0, z1, x1, 0, z1};
    set.vertices.resize(sizeof positions);
    memcpy(set.vertices.data(), positions, sizeof positions);
    set.indices[0] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    w.geosets = {set};
    return w;
}

class ModelMesaTest : public ModelTesting::ModelInstTest {
protected:
    void SetUp() override {
        ModelInstTest::SetUp();
        Testing::GrCoreResetForTest();
        // Loaded as the program's start-up loads them, once for the process.
        static void* const s_egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        static void* const s_gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(s_egl && s_gles) << "libEGL.so.1 and libGLESv2.so.2 must be installed";
        m_previous = GlDdiBind();
        GlDevSetWindowCreate(&GlTest::CTestWindow::Create);
        m_device = GrDeviceCreate(GR_INTERFACE_GL, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, SIZE);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, SIZE);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // Looking along +y at the point 36 units up, z pointing down the screen's up axis:
        // one world unit per pixel.
        const Vec3 eye{0, -500, -36}, target{0, 0, -36}, up{0, 0, -1};
        const GrRect rect{-64, -64, 64, 64};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        for (HModel m : m_models)
            ModelClose(m);
        m_models.clear();
        if (m_device) {
            GrDeviceFlush(m_device);
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
        }
        m_device = nullptr;
        DdiBindBackEnd(GR_INTERFACE_GL, m_previous);
        Testing::GrTransformResetForTest();
        ModelInstTest::TearDown();
    }
    // Draws the instance alone on the background and reads the picture back: ARGB, top row first.
    std::vector<uint32_t> Draw(HModel model) {
        HGrModel grModel = ModelFromHandle(model)->m_grModel;
        // The animation pass places the bones; here the model stands at the origin.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(grModel, 0);
        GrModelSetFrustumCurrent(grModel);
        GrDeviceClear(m_device, 3, BACKGROUND);
        GrDeviceRender(m_device, 1, &grModel, 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(SIZE * SIZE, 0xCDCDCDCD);
        GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    // Every pixel whose centre lies inside the world rectangle (x, z) has one colour other than
    // the background, every pixel whose centre lies a pixel or more outside it the background;
    // returns that colour.
    // Where a pixel's centre lies against the world rectangle (x, z): 1 inside, -1 a pixel or more
    // outside, 0 on the edge that rasterization decides.
    static int Place(uint32_t row, uint32_t column, float x0, float x1, float z0, float z1) {
        // Screen x follows world x; screen rows run down the picture, world z down too.
        const float x = float(column) + 0.5f - 64.0f;
        const float z = float(row) + 0.5f - 64.0f - 36.0f;
        if (x > x0 && x < x1 && z > z0 && z < z1)
            return 1;
        return x < x0 - 1 || x > x1 + 1 || z < z0 - 1 || z > z1 + 1 ? -1 : 0;
    }
    uint32_t ExpectRectangle(const std::vector<uint32_t>& pixels, float x0, float x1, float z0, float z1) {
        uint32_t colour = 0, inside = 0, wrong = 0;
        for (uint32_t row = 0; row < SIZE; ++row) {
            for (uint32_t column = 0; column < SIZE; ++column) {
                const uint32_t pixel = pixels[row * SIZE + column];
                const int place = Place(row, column, x0, x1, z0, z1);
                if (place > 0) {
                    if (!inside++)
                        colour = pixel;
                    wrong += pixel != colour || pixel == BACKGROUND;
                } else if (place < 0) {
                    wrong += pixel != BACKGROUND;
                }
            }
        }
        EXPECT_GT(inside, 0u);
        EXPECT_EQ(wrong, 0u) << "pixels off the rectangle x " << x0 << ".." << x1 << ", z " << z0 << ".."
                             << z1;
        return colour;
    }
    // A rectangle as above, and the picture as ImageMagick's compare sees it against the predicted
    // one: the colour inside the world rectangle, the background a pixel or more outside it (the edge pixels
    // are the rasterizer's), every channel within 2 of 255.
    void ExpectPicture(const std::vector<uint32_t>& pixels, float x0, float x1, float z0, float z1,
                       uint32_t colour) {
        ExpectRectangle(pixels, x0, x1, z0, z1);
        std::vector<uint32_t> predicted(pixels.size());
        for (uint32_t row = 0; row < SIZE; ++row) {
            for (uint32_t column = 0; column < SIZE; ++column) {
                const int place = Place(row, column, x0, x1, z0, z1);
                predicted[row * SIZE + column] = place > 0   ? colour
                                                 : place < 0 ? BACKGROUND
                                                             : pixels[row * SIZE + column];
            }
        }
        EXPECT_EQ(Testing::ImageMagickPixelsOff(pixels, predicted, SIZE, SIZE, m_dir.Path()), 0)
            << "pixels off the prediction, colour " << std::hex << colour;
    }

public:
    // Draws until the model's materials have their textures (loaded in the background), then once
    // more for the picture.
    std::vector<uint32_t> DrawWhenReady(HModel model) {
        for (int tries = 0; tries < 400 && !ModelMaterialsReady(model); ++tries) {
            Draw(model);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(ModelMaterialsReady(model));
        return Draw(model);
    }

protected:
    // Animates the model (its linked models with it) and draws what the pass lists, again until
    // `models` drawn models are listed (every one loaded in the background), and reads that picture
    // back. `before` runs ahead of each pass (the pose's time, a dirty transform).
    std::vector<uint32_t> AnimateAndDraw(HModel model, uint32_t models, const std::function<void()>& before) {
        std::vector<uint32_t> pixels(SIZE * SIZE, 0);
        for (int tries = 0; tries < 12000; ++tries) {
            before();
            TArray<HGrModel> list;
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            ModelAnimate(model, 0, &list, 0);
            GrDeviceClear(m_device, 3, BACKGROUND);
            for (HGrModel g : list) {
                GrModelSetFrustumCurrent(g);
                GrDeviceRender(m_device, 1, &g, 0);
            }
            GrDeviceFlush(m_device);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
            GrDeviceEndFrame(m_device);
            if (list.Count() == models)
                return pixels;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "fewer than " << models << " models ready to draw";
        return pixels;
    }

    HGrDevice m_device = nullptr;
    GlExecuteProc m_previous = nullptr;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

// Where a rotation key turns a point at a fraction f of its way from none to a quarter turn about
// y: blended the short way and normalised, applied as the transpose of its matrix (the rows a
// rotation key gives).
Eigen::Vector3d TurnedByTheKey(double f, const Eigen::Vector3d& point) {
    const double h = std::sqrt(0.5);
    const Eigen::Quaterniond q(Eigen::Vector4d(0, f * h, 0, (1 - f) + f * h).normalized());
    return q.toRotationMatrix().transpose() * point;
}

// The centre of the pixels off the background, in world units (screen x follows world x from -64,
// rows world z from -100), and how many there are.
struct InkCentre {
    double x = 0, z = 0, count = 0;
};
InkCentre InkCentreOf(const std::vector<uint32_t>& pixels, uint32_t size, uint32_t background) {
    InkCentre c;
    for (uint32_t row = 0; row < size; ++row)
        for (uint32_t column = 0; column < size; ++column)
            if (pixels[row * size + column] != background) {
                c.x += column + 0.5;
                c.z += row + 0.5;
                ++c.count;
            }
    if (c.count > 0) {
        c.x = c.x / c.count - 64.0;
        c.z = c.z / c.count - 100.0;
    }
    return c;
}

}  // namespace

TEST_F(ModelMesaTest, AWriterMeshAndThePlaceholderCoverTheirPixels) {
    // A mesh off the centre, so that a mirrored picture would show.
    HModel mesh = Create(Write(Quad(-40, 8, -60, -20)));
    ASSERT_EQ(ModelIsLoaded(mesh), 1u);
    // A material without layers draws plain white.
    EXPECT_EQ(ExpectRectangle(Draw(mesh), -40, 8, -60, -20), 0xFFFFFFFFu);

    ModelFileWriter unloaded = ModelTesting::Drawable();
    unloaded.sequences.clear();
    HModel placeholder = Create(Write(unloaded));
    ASSERT_EQ(ModelIsLoaded(placeholder), 0u);
    // Seen from the side the prism of radius 36 and 72 units upward is a rectangle.
    EXPECT_EQ(ExpectRectangle(Draw(placeholder), -36, 36, -72, 0), 0xFFFFFFFFu);
}

namespace {

// A quad of one textured layer (op and mode as the file stores them) with texture coordinates.
ModelFileWriter TexturedQuad(uint8_t mode) {
    ModelFileWriter w = Quad(-40, 8, -60, -20);
    Testing::ModelGeosetDesc& set = w.geosets[0];
    const float vertices[20] = {-40, 0, -60, 0, 0, 8, 0, -60, 1, 0, -40, 0, -20, 0, 1, 8, 0, -20, 1, 1};
    set.modelFvf = 0x1 | 0x10;  // positions and one texture coordinate set
    set.vertices.resize(sizeof vertices);
    memcpy(set.vertices.data(), vertices, sizeof vertices);
    w.texPaths = {u"skin.tga", u"skin2.tga"};
    w.texModes = 1;
    Testing::ModelTexLayer layer;
    layer.mode = mode;
    w.layered[0].layers = {layer};
    return w;
}

// Each channel within 2 of the prediction.
void ExpectNear(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(got >> shift & 0xFF), b = int(want >> shift & 0xFF);
        EXPECT_LE(std::abs(a - b), 2) << std::hex << got << " for " << want;
    }
}

// A quad in the plane y = 0 in the layout parts are combined in, facing the camera from either
// side, skinned by transform 0.
Testing::ModelGeosetDesc SkinnedQuad(float x0, float x1, float z0, float z1) {
    using ModelTesting::SkinnedVertex;
    const std::vector<SkinnedVertex> corners = {{{x0, 0, z0}, 0, {0, -1, 0}, {0, 0}},
                                                {{x1, 0, z0}, 0, {0, -1, 0}, {1, 0}},
                                                {{x0, 0, z1}, 0, {0, -1, 0}, {0, 1}},
                                                {{x1, 0, z1}, 0, {0, -1, 0}, {1, 1}}};
    Testing::ModelGeosetDesc set = ModelTesting::SkinnedMesh(corners);
    set.indices[0] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    set.indices[1] = set.indices[2] = set.indices[0];
    return set;
}

}  // namespace

TEST_F(ModelMesaTest, ASlotLayerDrawsItsDefaultThenTheBlitTextureGiven) {
    WriteTexture("skin.tga", 0xFFFF0000);
    HModel mesh = Create(Write(TexturedQuad(3)));  // slot 2
    ASSERT_EQ(ModelIsLoaded(mesh), 1u);
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, 0xFFFF0000);
    HGrTexture green = GrTextureCreateColor(GrColor(0xFF00FF00));
    ModelSetTexture(mesh, 2, green);
    HandleClose(reinterpret_cast<HandleRec*>(green));
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, 0xFF00FF00);
}

// A texture given at creation (a class's skin) takes the place of the file's texture in the layers
// that name its slot; a layer of an ordinary texture keeps the file's texture whatever is given.
TEST_F(ModelMesaTest, ATextureGivenAtCreationDrawsInTheLayersOfItsSlot) {
    WriteTexture("skin.tga", 0xFFFF0000);
    const struct {
        uint8_t mode;  // the file's mode byte
        uint32_t slot;
        uint32_t colour;
    } cases[] = {
        {1, 0, 0xFF00FF00},  // the skin's slot: the given texture
        {3, 2, 0xFF00FF00},
        {1, 1, 0xFFFF0000},  // given for another slot: the file's
        {0, 0, 0xFFFF0000},  // an ordinary texture: the file's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", slot " << c.slot);
        HGrTexture given[MODEL_BLIT_TEXTURES] = {};
        given[c.slot] = GrTextureCreateColor(GrColor(0xFF00FF00));
        const std::u16string name = Write(TexturedQuad(c.mode));
        HModel mesh = Keep(ModelCreate(name.c_str(), Vec3{0, 0, 0}, 0, given));
        HandleClose(reinterpret_cast<HandleRec*>(given[c.slot]));
        ASSERT_EQ(ModelIsLoaded(mesh), 1u);
        ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, c.colour);
    }
}

TEST_F(ModelMesaTest, AnEffectLayerDrawsOverTheMaterial) {
    WriteTexture("skin.tga", 0xFFFF0000);
    Testing::AmetWriter a;
    a.effects = {{5, 0, {{0, 0, 0, 0, 0}}}};
    a.colors = {0xFF00FF00};
    Testing::WriteFileBytes(m_dir.File("fx.amet"), a.Bytes());
    ModelEffectsLoad(0, Testing::Wide(m_dir.File("fx.amet")).c_str());
    HModel mesh = Create(Write(TexturedQuad(0)));
    ModelEffectAdd(mesh, 5);
    // The effect's colour layer loads over the red texture: only it is drawn.
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, 0xFF00FF00);
    ModelEffectRemove(mesh, 5);
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, 0xFFFF0000);
    ModelEffectsLoad(0, nullptr);
}

TEST_F(ModelMesaTest, AProgramMaterialDrawsItsBuiltInImage) {
    // GL runs programs without the glow stage: the two-layer image, whose second layer modulates.
    ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & 0x8200u, 0x8000u);
    WriteTexture("skin.tga", 0xFFFF0000);
    WriteTexture("skin2.tga", 0xFF808080);
    ModelFileWriter w = TexturedQuad(0);
    w.layered[0].pixelShader = 1;
    w.layered[0].blend = 2;
    Testing::ModelTexLayer second;
    second.op = 7;
    second.file = 1;
    w.layered[0].layers.push_back(second);
    HModel mesh = Create(Write(w));
    ExpectNear(ExpectRectangle(DrawWhenReady(mesh), -40, 8, -60, -20), 0xFF800000);
}

TEST_F(ModelMesaTest, ATranslucentPassMaterialTheDeviceAcceptsDraws) {
    WriteTexture("skin.tga", 0xFFFF0000);
    WriteTexture("skin2.tga", 0xFF404040);
    ModelFileWriter w = TexturedQuad(0);
    Testing::ModelTexLayer second;
    second.op = 7;
    second.file = 1;
    w.layered[0].layers.push_back(second);
    HModel mesh = Create(Write(w));
    ModelSetEffectiveOpacity(mesh, 128);
    // Loaded, then blended over the frame in one pass: the device was asked and took it.
    HGrMaterial material = ModelFromHandle(mesh)->m_iTranslucentMtls->mtls[0];
    uint32_t shaderId, passFlags, texturesId, flags, sort;
    IGrMaterialGetDrawInfo(material, &shaderId, &passFlags, &texturesId, &flags, &sort);
    GrMaterialStage stages[4];
    uint32_t count = 4, targets = 0;
    bool last = false;
    ASSERT_TRUE(IGrMaterialGetPass(shaderId, 0, &count, stages, &passFlags, &targets, &last));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(stages[0].argBits, 0x221u);
    EXPECT_EQ(sort, 11u);
    // Red modulated twice as bright by a quarter grey, at the submodel's full alpha.
    ExpectNear(ExpectRectangle(DrawWhenReady(mesh), -40, 8, -60, -20), 0xFF800000);
}

TEST_F(ModelMesaTest, AThreePartCompositeDrawsAsItsPartsApart) {
    const float quads[3][4] = {{-50, -20, -60, -30}, {-10, 20, -50, -10}, {30, 55, -40, 5}};
    std::vector<uint32_t> apart(SIZE * SIZE, BACKGROUND);
    std::vector<std::u16string> partNames;
    for (const auto& q : quads) {
        ModelFileWriter whole = ModelTesting::Drawable();
        whole.geosets = {SkinnedQuad(q[0], q[1], q[2], q[3])};
        HModel alone = Create(Write(whole));
        ASSERT_EQ(ModelIsLoaded(alone), 1u);
        const std::vector<uint32_t> pixels = Draw(alone);
        for (uint32_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] != BACKGROUND)
                apart[i] = pixels[i];
        ModelFileWriter part = whole;
        part.skeleton = false;
        partNames.push_back(Write(part));
    }
    EXPECT_GT(std::count_if(apart.begin(), apart.end(), [](uint32_t p) { return p != BACKGROUND; }), 2000);
    ModelFileWriter skeleton = ModelTesting::Drawable();
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;
    HModel composite = Keep(ModelCreateFromSkeleton(Write(skeleton).c_str(), Vec3{}));
    const char16_t* names[3] = {partNames[0].c_str(), partNames[1].c_str(), partNames[2].c_str()};
    uint32_t out[3] = {};
    ModelSetGeometryFiles(composite, 3, names, out);
    ASSERT_EQ(ModelIsLoaded(composite), 1u);
    // One material: one combined mesh.
    EXPECT_EQ(ModelFromHandle(composite)->m_geom->m_geosets.Count(), 1u);
    EXPECT_EQ(Draw(composite), apart);
}

namespace {

// A box inside its bounding cylinder (radius 46, 120 units high: pictures of 64 x 64 texels), drawn
// from any side (both windings): the pictures are fitted to the cylinder.
ModelFileWriter Box() {
    ModelFileWriter w = ModelTesting::Drawable();
    Testing::ModelGeosetDesc set;
    std::vector<float> positions;
    for (int i = 0; i < 8; ++i) {
        positions.push_back((i & 1) ? 32.0f : -32.0f);
        positions.push_back((i & 2) ? 32.0f : -32.0f);
        positions.push_back((i & 4) ? -120.0f : 0.0f);
    }
    set.vertices.resize(positions.size() * 4);
    memcpy(set.vertices.data(), positions.data(), set.vertices.size());
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (uint16_t v : {f[0], f[1], f[2], f[0], f[2], f[3], f[0], f[2], f[1], f[0], f[3], f[2]})
            set.indices[0].push_back(v);
    set.indices[1] = set.indices[2] = set.indices[0];
    // Two meshes: enough to keep impostors allowed.
    w.geosets = {set, set};
    w.cylinders = {{0, 46, 120, 0}};
    w.impostorDistance = 600;
    return w;
}

}  // namespace

// Seen from afar along one of its picture cameras, the impostor quad covers what the model covers:
// the picture rendered into a sheet, its material, the quad's placement and texture rectangle.
TEST_F(ModelMesaTest, TheImpostorQuadCoversTheModelFromAfar) {
    ModelImpostorsCreateSheets();
    ASSERT_EQ(ModelImpostorsEnabled(), 1u);
    HModel model = Create(Write(Box()));
    ModelSetTranslation(model, Vec3{0, 0, 0});
    ModelSetImpostorDistance(model, 100);
    const float reach = 600;
    const Vec3 eye{reach * 0.892399f, reach * -0.369644f, -205.4f}, target{0, 0, -60}, up{0, 0, -1};
    const Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    auto camera = [&] {
        // A window of 150 units at the model's distance, the far plane twice as far.
        const GrRect rect{-150, -150, 150, 150};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 2 * distance);
        ModelSetView(eye.x, eye.y, eye.z, d.x, d.y, d.z);
    };
    // `quadAlpha` below 255 draws the quad at that alpha, as a cross-fade would.
    auto draw = [&](HGrModel expected, uint32_t quadAlpha = 255) {
        camera();
        TArray<HGrModel> list;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ModelAnimate(model, 0, &list, 0);
        camera();
        EXPECT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.Count() ? list[0] : nullptr,
                  expected ? expected : ModelImpostorGetModel(ModelFromHandle(model)->m_impostor));
        if (quadAlpha != 255 && list.Count())
            GrModelSetColor(list[0], GrColor(quadAlpha << 24 | 0xFFFFFF));
        GrModelSetFrustum(list.Count(), list.Ptr());
        GrDeviceClear(m_device, 3, BACKGROUND);
        GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(SIZE * SIZE, 0);
        GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    };
    ModelSuppressImpostors(true);
    const std::vector<uint32_t> direct = draw(ModelFromHandle(model)->m_grModel);
    ModelSuppressImpostors(false);
    // The picture's material waits for its sheet like any material for its textures.
    std::vector<uint32_t> quad = draw(nullptr);
    for (int tries = 0; tries < 400 && quad == std::vector<uint32_t>(SIZE * SIZE, BACKGROUND); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        quad = draw(nullptr);
    }
    EXPECT_EQ(ModelImpostorGetStatus(ModelFromHandle(model)->m_impostor), 150000);
    uint32_t both = 0, either = 0, directCount = 0;
    for (uint32_t i = 0; i < direct.size(); ++i) {
        const bool a = direct[i] != BACKGROUND, b = quad[i] != BACKGROUND;
        both += a && b;
        either += a || b;
        directCount += a;
    }
    EXPECT_GT(directCount, 500u);
    ASSERT_GT(either, 0u);
    EXPECT_GE(double(both) / either, 0.9) << both << " of " << either;
    EXPECT_NE(direct, quad) << "a picture of 64 x 64 texels is coarser than the model";
    // The quad's alpha fades the picture: at half of it every pixel lies half way between the
    // background and the opaque quad's pixel.
    const std::vector<uint32_t> half = draw(nullptr, 128);
    GrModelSetColor(ModelImpostorGetModel(ModelFromHandle(model)->m_impostor), GrColor(0xFFFFFFFF));
    uint32_t off = 0, shown = 0;
    for (uint32_t i = 0; i < quad.size(); ++i) {
        if (quad[i] == BACKGROUND)
            continue;
        ++shown;
        for (int shift : {0, 8, 16}) {
            const int b = int(BACKGROUND >> shift & 0xFF), q = int(quad[i] >> shift & 0xFF);
            const int h = int(half[i] >> shift & 0xFF);
            off += std::abs(h - (b + (q - b) * 128 / 255)) > 3;
        }
    }
    EXPECT_GT(shown, 500u);
    EXPECT_EQ(off, 0u) << "channels of " << shown << " pixels not half way";
    // A picture of another kind rendered into the same sheet leaves this one as it was.
    HModel other = Create(Write(Box()));
    ModelSetImpostorDistance(other, 100);
    TArray<HGrModel> list;
    camera();
    ModelAnimate(other, 0, &list, 0);
    EXPECT_EQ(ModelImpostorTargetCount(), 2u);
    EXPECT_EQ(draw(nullptr), quad);
    ModelImpostorsReleaseAll();
}

namespace {

// The first picture the impostor cache renders, drawn a second time into a render target of its
// own size and read back, with the camera it was taken from.
struct PictureShot {
    bool taken = false;
    GrRect projection{};
    float depth = 0;
    Vec3 camera{}, position{}, facing{};
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
PictureShot s_shot;
ModelImpostorProcs s_realProcs;

void RenderAndKeep(CModelGeometry* g, CModelSkeleton* skeleton, uint32_t flag, const Vec3& position,
                   const Vec3& facing, const GrRect& projection, float depth, const Vec3& camera,
                   HGrTexture target, const float rect[4], bool twoPass) {
    s_realProcs.render(g, skeleton, flag, position, facing, projection, depth, camera, target, rect, twoPass);
    if (s_shot.taken)
        return;
    // The rectangle is a fraction of the sheet; the picture's texels follow from the model's
    // bounding cylinder, as the cache sized them.
    PictureShot shot;
    uint32_t dims[2] = {};
    ModelImpostorTargetSize(46, 120, dims);
    shot.width = dims[0];
    shot.height = dims[1];
    HGrTexture own = GrTextureCreateRenderTarget(Coord2u{shot.width, shot.height}, true);
    const float whole[4] = {0, 0, 1, 1};
    s_realProcs.render(g, skeleton, flag, position, facing, projection, depth, camera, own, whole, twoPass);
    GrDeviceSetRenderTarget(nullptr, own, false, nullptr);
    GrDeviceFlush(nullptr);
    shot.pixels.assign(size_t(shot.width) * shot.height, 0xCDCDCDCD);
    GrDeviceCapture(nullptr, GR_FORMAT_ARGB_8888, GrDims{shot.width, shot.height}, shot.pixels.data());
    GrDeviceSetRenderTarget(nullptr, nullptr, true, nullptr);
    GrDeviceFlush(nullptr);
    GrTextureClose(own);
    shot.taken = true;
    shot.projection = projection;
    shot.depth = depth;
    shot.camera = camera;
    shot.position = position;
    shot.facing = facing;
    s_shot = shot;
}

}  // namespace

// The impostor's picture, read back from its render target, against the model drawn directly from
// the picture's camera at the picture's size: they cover the same texels.
TEST_F(ModelMesaTest, TheImpostorPictureIsTheModelSeenFromItsCamera) {
    ModelImpostorsCreateSheets();
    ASSERT_EQ(ModelImpostorsEnabled(), 1u);
    s_shot = PictureShot{};
    s_realProcs = ModelImpostorSetProcs(nullptr);
    ModelImpostorProcs keeping = s_realProcs;
    keeping.render = RenderAndKeep;
    ModelImpostorSetProcs(&keeping);
    HModel model = Create(Write(Box()));
    ModelSetTranslation(model, Vec3{0, 0, 0});
    ModelSetImpostorDistance(model, 100);
    const Vec3 eye{600 * 0.892399f, 600 * -0.369644f, -205.4f}, target{0, 0, -60}, up{0, 0, -1};
    const GrRect window{-150, -150, 150, 150};
    for (int tries = 0; tries < 400 && !s_shot.taken; ++tries) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &window, 1300);
        ModelSetView(eye.x, eye.y, eye.z, target.x - eye.x, target.y - eye.y, target.z - eye.z);
        TArray<HGrModel> list;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ModelAnimate(model, 0, &list, 0);
        GrModelSetFrustum(list.Count(), list.Ptr());
        GrDeviceClear(m_device, 3, BACKGROUND);
        GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
        GrDeviceFlush(m_device);
        GrDeviceEndFrame(m_device);
        if (!s_shot.taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ModelImpostorSetProcs(nullptr);
    ASSERT_TRUE(s_shot.taken);
    ASSERT_TRUE(s_shot.width && s_shot.width <= SIZE && s_shot.height && s_shot.height <= SIZE);

    // The same model drawn as itself, placed and seen as the picture was taken.
    ModelSuppressImpostors(true);
    ModelSetPosition(model, s_shot.position, s_shot.facing, Vec3{0, 0, -1});
    const Vec3 aim{s_shot.position.x, s_shot.position.y, s_shot.position.z - 76};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &s_shot.projection, s_shot.depth);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &s_shot.camera, &aim, &up);
    ModelSetView(s_shot.camera.x, s_shot.camera.y, s_shot.camera.z, aim.x - s_shot.camera.x,
                 aim.y - s_shot.camera.y, aim.z - s_shot.camera.z);
    TArray<HGrModel> list;
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    ModelAnimate(model, 0, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    GrModelSetFrustum(list.Count(), list.Ptr());
    GrDeviceSetViewport(m_device, GrRect{0, 0, float(s_shot.width) / SIZE, float(s_shot.height) / SIZE});
    GrDeviceClear(m_device, 3, 0);
    GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
    GrDeviceFlush(m_device);
    std::vector<uint32_t> direct(SIZE * SIZE, 0);
    GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, direct.data());
    GrDeviceEndFrame(m_device);
    ModelSuppressImpostors(false);

    // GL places a viewport from the bottom left of the back buffer, which the capture shows last.
    const uint32_t top = SIZE - s_shot.height;
    uint32_t both = 0, either = 0, covered = 0;
    for (uint32_t y = 0; y < s_shot.height; ++y)
        for (uint32_t x = 0; x < s_shot.width; ++x) {
            const bool a = (direct[(top + y) * SIZE + x] & 0xFFFFFF) != 0;
            const bool b = (s_shot.pixels[y * s_shot.width + x] & 0xFFFFFF) != 0;
            both += a && b;
            either += a || b;
            covered += b;
        }
    EXPECT_GT(covered, s_shot.width * s_shot.height / 8) << "the picture shows the box";
    ASSERT_GT(either, 0u);
    EXPECT_GE(double(both) / either, 0.95) << both << " of " << either;
    ModelImpostorsReleaseAll();
}

// A two-bone model whose root turns about the view axis: the small quad skinned to the second bone
// lands, at three times of the sequence, on the pixel where the tip's rotation projects it.
TEST_F(ModelMesaTest, ASkinnedTipFollowsItsBonesOnScreen) {
    const Eigen::Vector3d tip(0, 0, -40);
    using ModelTesting::SkinnedVertex;
    std::vector<SkinnedVertex> corners;
    for (int i = 0; i < 4; ++i)
        corners.push_back({{float(tip.x() + ((i & 1) ? 3 : -3)), 0, float(tip.z() + ((i & 2) ? 3 : -3))},
                           0,
                           {0, -1, 0},
                           {0, 0}});
    Testing::ModelGeosetDesc set = ModelTesting::SkinnedMesh(corners, 0, {1}, {1});
    set.indices[0] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    set.indices[1] = set.indices[2] = set.indices[0];
    ModelFileWriter w = ModelTesting::Drawable();
    w.geosets = {set};
    w.bones.resize(2);
    HModel model = Create(Write(w));
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    CModel* m = ModelFromHandle(model);
    // Bone 0 at the origin turns from no rotation to a quarter turn about y over the sequence;
    // bone 1 hangs under it 40 units up, without keys.
    const double h = std::sqrt(0.5);
    const float q1[4] = {0, float(h), 0, float(h)};
    std::vector<uint8_t> bones(32, 0);
    const float rest1[3] = {float(tip.x()), float(tip.y()), float(tip.z())};
    memcpy(bones.data() + 16, rest1, 12);
    auto put = [&](const void* p, size_t n) {
        bones.insert(bones.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const uint16_t counts0[3] = {0, 2, 0}, counts1[3] = {0, 0, 0};
    const int32_t times[2] = {0, 100000};
    const float q0[4] = {0, 0, 0, 1};
    put(counts0, 6);
    put(times, 8);
    put(q0, 16);
    put(q1, 16);
    put(counts1, 6);
    m->m_skel->m_bones.SetCount(0);
    m->m_skel->m_bones.Append(bones.data(), uint32_t(bones.size()));
    ModelSetTranslation(model, Vec3{0, 0, 0});
    m->m_seqPlayFlags = 0x4;  // played once: no cross-fade over the loop's seam
    for (const int32_t t : {0, 50000, 99999}) {
        m->m_seqTime = t;
        m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
        TArray<HGrModel> list;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ModelAnimate(model, 0, &list, 0);
        ASSERT_EQ(list.Count(), 1u);
        GrModelSetFrustumCurrent(list[0]);
        GrDeviceClear(m_device, 3, BACKGROUND);
        GrDeviceRender(m_device, 1, &list[0], 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(SIZE * SIZE, 0);
        GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
        GrDeviceEndFrame(m_device);
        // The oracle: the key's rotation applied to the tip.
        const Eigen::Vector3d at = TurnedByTheKey(double(t) / 100000.0, tip);
        const InkCentre ink = InkCentreOf(pixels, SIZE, BACKGROUND);
        ASSERT_GT(ink.count, 0) << t;
        EXPECT_NEAR(ink.x, at.x(), 1.0) << t;
        EXPECT_NEAR(ink.z, at.z(), 1.0) << t;
    }
}

namespace {

// The link key the parent's point carries.
constexpr uint32_t HAND = 0x5F19EA9B;

// A skeleton of one bone at the origin turning from no rotation to a quarter turn about y over its
// sequence (0 to 100000 units), with the link point HAND 40 units up on it.
ModelFileWriter TurningSkeletonWithAHand() {
    ModelFileWriter w = ModelTesting::Drawable();
    w.linkPoints = {{HAND, {0, 0, -40}, 0, 0}};
    w.sequences = {{0, 11, 0, 100000}};
    Testing::ModelBoneDesc& bone = w.bones[0];
    bone.flags = 1u << 8;  // the one link point sits on this bone
    bone.rotationKeys = 2;
    bone.rotationTimes = {0, 100000};
    const float h = float(std::sqrt(0.5));
    bone.rotationValues = {0, 0, 0, 1, 0, h, 0, h};
    return w;
}

}  // namespace

// A model linked at a link point of a posed skeleton is drawn where the link point is: its pixels
// move with the bone. The parent is a model of its own file and a composite whose skeleton took a
// part's geometry; either's own mesh lies off the screen, so only the linked quad shows.
TEST_F(ModelMesaTest, ALinkedModelsPixelsMoveWithItsBone) {
    const Eigen::Vector3d hand(0, 0, -40);
    for (const bool composite : {false, true}) {
        SCOPED_TRACE(composite ? "composite" : "model of its own file");
        HModel parent = nullptr;
        if (!composite) {
            ModelFileWriter w = TurningSkeletonWithAHand();
            w.geosets = Quad(200, 210, -10, 0).geosets;
            parent = Create(Write(w));
        } else {
            ModelFileWriter skeleton = TurningSkeletonWithAHand();
            skeleton.geometry = false;
            skeleton.skeletonFlags = 0x1;
            parent = Keep(ModelCreateFromSkeleton(Write(skeleton).c_str(), Vec3{}));
            ModelFileWriter part = ModelTesting::Drawable();
            part.skeleton = false;
            part.geosets = {SkinnedQuad(200, 210, -10, 0)};
            const std::u16string partName = Write(part);
            const char16_t* names[1] = {partName.c_str()};
            uint32_t out[1] = {};
            ModelSetGeometryFiles(parent, 1, names, out);
        }
        ASSERT_EQ(ModelIsLoaded(parent), 1u);
        HModel child = Create(Write(Quad(-3, 3, -3, 3)));
        ASSERT_EQ(ModelIsLoaded(child), 1u);
        ModelLink(parent, HAND, child, 0);
        ModelSetTranslation(parent, Vec3{0, 0, 0});
        CModel* m = ModelFromHandle(parent);
        m->m_seqPlayFlags = 0x4;  // played once: no cross-fade over the loop's seam
        for (const int32_t t : {0, 50000, 99999}) {
            // Stepped until both models are ready to draw, then drawn.
            const std::vector<uint32_t> pixels = AnimateAndDraw(parent, 2, [&] {
                m->m_seqTime = t;
                m->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY;
            });
            // The oracle: the key's rotation applied to the link point.
            const Eigen::Vector3d at = TurnedByTheKey(double(t) / 100000.0, hand);
            const InkCentre ink = InkCentreOf(pixels, SIZE, BACKGROUND);
            ASSERT_GT(ink.count, 20) << t;
            EXPECT_NEAR(ink.x, at.x(), 1.0) << t;
            EXPECT_NEAR(ink.z, at.z(), 1.0) << t;
        }
    }
}

// At opacity 128 the translucent set blends the texture over the frame by the submodel's alpha:
// each channel, alpha too, is source x a + frame x (1 - a), a = 128 / 255.
TEST_F(ModelMesaTest, OpacityOneTwentyEightBlendsTheTextureHalfOverTheFrame) {
    WriteTexture("skin.tga", 0xFFFF0000);
    HModel mesh = Create(Write(TexturedQuad(0)));
    ASSERT_EQ(ModelIsLoaded(mesh), 1u);
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, 0xFFFF0000);
    // The animation step applies the opacity and sends the colours: alpha = effective opacity.
    ModelSetOpacity(mesh, 128);
    ModelSetTranslation(mesh, Vec3{0, 0, 0});
    TArray<HGrModel> list;
    ModelAnimate(mesh, 0, &list, 0);
    ASSERT_EQ(ModelFromHandle(mesh)->m_effectiveOpacity, 128u);
    const uint32_t source = 0x80FF0000;
    uint32_t want = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = 128.0 / 255.0;
        want |= uint32_t(std::lround((source >> shift & 0xFF) * a + (BACKGROUND >> shift & 0xFF) * (1 - a)))
                << shift;
    }
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, want);
}

// Texture mode 2 draws every material as plain white coloured by the submodel colour: first the
// complexity colour of one submodel (red and blue 255 - 51), then the tint colour given.
TEST_F(ModelMesaTest, TheComplexityModeDrawsItsTintColours) {
    WriteTexture("skin.tga", 0xFFFF0000);
    HModel mesh = Create(Write(TexturedQuad(0)));
    ASSERT_EQ(ModelIsLoaded(mesh), 1u);
    ASSERT_EQ(ModelFromHandle(mesh)->m_submodelCount, 1u);
    ASSERT_EQ(ModelSetTextureMode(mesh, 2), 1u);
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, 0xFFCCFFCC);
    const float tint[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    ModelSetMaterialParam(mesh, 0, tint);
    ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, 0xFF7F3FFF);
}

namespace {

// The program material of two or three layers (file op 7, the core's op 14, modulates): pixel
// shader 1, sort 2, on the textures "skin.tga", "skin2.tga" and "skin3.tga".
ModelFileWriter ProgramQuad(uint32_t layers) {
    ModelFileWriter w = TexturedQuad(0);
    w.texPaths.push_back(u"skin3.tga");
    w.layered[0].pixelShader = 1;
    w.layered[0].blend = 2;
    for (uint8_t k = 1; k < layers; ++k) {
        Testing::ModelTexLayer layer;
        layer.op = 7;
        layer.file = k;
        w.layered[0].layers.push_back(layer);
    }
    return w;
}

// A colour of channels (r, g, b, a) in [0, 1], packed ARGB.
uint32_t Argb(const double channels[4]) {
    const int shifts[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= uint32_t(std::lround(255.0 * channels[c])) << shifts[c];
    return out;
}

}  // namespace

// Every built-in image the devices without the glow programs draw two- and three-layer program
// materials with: the first texture loaded, each further one modulating it (twice as bright with
// the quality switch on), for the opaque set and the translucent one, the translucent set's (and
// the three-layer) images blending the product over the frame by its alpha.
TEST_F(ModelMesaTest, EveryBuiltInImageDrawsTheBlendItsLayersDescribe) {
    ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & 0x8200u, 0x8000u);
    WriteTexture("skin.tga", 0x80FF0000);
    WriteTexture("skin2.tga", 0x80404040);
    WriteTexture("skin3.tga", 0xFF808080);
    struct Case {
        uint32_t layers;
        bool on;
        bool translucent;
    } const cases[] = {
        {2, false, false}, {2, true, false}, {2, false, true}, {2, true, true}, {3, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.layers << " layers, switch " << c.on << ", translucent " << c.translucent);
        ModelSetMaterialQuality(c.on);
        HModel mesh = Create(Write(ProgramQuad(c.layers)));
        ASSERT_EQ(ModelIsLoaded(mesh), 1u);
        if (c.translucent)
            ModelSetEffectiveOpacity(mesh, 128);
        CModel* m = ModelFromHandle(mesh);
        uint32_t shaderId, passFlags, texturesId, flags, sort;
        IGrMaterialGetDrawInfo((c.translucent ? m->m_iTranslucentMtls : m->m_iOpaqueMtls)->mtls[0], &shaderId,
                               &passFlags, &texturesId, &flags, &sort);
        ASSERT_TRUE(IGrMaterialIsBinary(shaderId));
        EXPECT_EQ(sort, c.translucent || c.layers == 3 ? 15u : 2u);
        // r g b a of the layers' product, each modulation clamped to 1.
        const double scale = c.on ? 2.0 : 1.0;
        double source[4] = {1.0, 0.0, 0.0, 128 / 255.0};
        const double second[4] = {0x40 / 255.0, 0x40 / 255.0, 0x40 / 255.0, 128 / 255.0};
        const double third[4] = {128 / 255.0, 128 / 255.0, 128 / 255.0, 1.0};
        for (int k = 0; k < 4; ++k) {
            source[k] = std::min(1.0, source[k] * second[k] * scale);
            if (c.layers == 3)
                source[k] = std::min(1.0, source[k] * third[k] * scale);
        }
        // The opaque image draws the product as it stands; the blended ones (the translucent set's,
        // and the three-layer one) draw it over the frame by its alpha: each channel, alpha too, is
        // product x a + frame x (1 - a).
        if (c.translucent || c.layers == 3) {
            const double a = source[3];
            const int shifts[4] = {16, 8, 0, 24};
            for (int k = 0; k < 4; ++k)
                source[k] = source[k] * a + (BACKGROUND >> shifts[k] & 0xFF) / 255.0 * (1 - a);
        } else {
            source[3] = 1.0;
        }
        ExpectPicture(DrawWhenReady(mesh), -40, 8, -60, -20, Argb(source));
        ModelClose(mesh);
        m_models.clear();
        ModelMtlsPurgeAll();
    }
    ModelSetMaterialQuality(false);
}

// A device with vertex programs draws two-layer program materials through the glow programs: the
// first texture modulated by the second, which the constant colour tinted by the glow colour
// modulates. The device gives only the rows of the view-projection; the program defines grOne and
// grHalf itself, and the model gives each such submodel the rest (white, no extrusion, the second
// layer's coordinates as they are). The device's own constants stay zero here, so a constant left
// to them would draw nothing or black.
TEST_F(ModelMesaTest, TheGlowProgramsDrawTheirShaderMaterial) {
    const uint32_t glCaps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    ASSERT_EQ(glCaps & 0x8200u, 0x8000u);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, glCaps | 0x200);
    WriteTexture("skin.tga", 0xFFFF8040);
    WriteTexture("skin2.tga", 0xFF808080);
    HModel mesh = Create(Write(ProgramQuad(2)));
    ASSERT_EQ(ModelIsLoaded(mesh), 1u);
    const std::vector<uint32_t> pixels = DrawWhenReady(mesh);
    uint32_t shaderId, passFlags, texturesId, flags, sort;
    IGrMaterialGetDrawInfo(ModelFromHandle(mesh)->m_iOpaqueMtls->mtls[0], &shaderId, &passFlags, &texturesId,
                           &flags, &sort);
    EXPECT_EQ(passFlags & 0x30000000u, 0x30000000u);
    // Each channel: first x second, the constant and glow colours white.
    const double first[4] = {1.0, 0x80 / 255.0, 0x40 / 255.0, 1.0}, second = 0x80 / 255.0;
    double source[4];
    for (int k = 0; k < 4; ++k)
        source[k] = first[k] * (k == 3 ? 1.0 : second);
    ExpectPicture(pixels, -40, 8, -60, -20, Argb(source));
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, glCaps);
}

// A chapter model as the local server serves it, expanded as the download leaves it: its texture
// layer names the served texture by archive id, which loads from the archive and draws its squares
// of two colours over the box's top.
TEST_F(ModelMesaTest, AServedChapterModelDrawsTheServedTextureItNames) {
    constexpr uint32_t MODEL = 386747;  // a prop 50 units wide
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    std::string packed;
    for (const auto& [id, bytes] : PregameScene::Files()) {
        if (id == PregameScene::PROP_TEXTURE_ID)
            archive.Put(id, bytes);
        if (id == MODEL)
            packed = bytes;
    }
    ASSERT_FALSE(packed.empty());
    archive.Put(MODEL, packed);
    ASSERT_TRUE(MdlBloat(MODEL, uint32_t(packed.size()), packed.data(), nullptr));
    char16_t path[3];
    MakeArchiveFilePath(MODEL, path);
    HModel box = Create(std::u16string(path, 2));
    ASSERT_EQ(ModelIsLoaded(box), 1u);
    // Looking down on the box's top (up is -z) from above its middle, one unit per pixel.
    const Vec3 eye{0, 0, -500}, target{0, 0, 0}, up{0, -1, 0};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    const std::vector<uint32_t> pixels = DrawWhenReady(box);
    const auto near = [](uint32_t pixel, uint32_t rgb) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(pixel >> shift & 0xFF) - int(rgb >> shift & 0xFF)) > 24)
                return false;
        return true;
    };
    uint32_t inside = 0, first = 0, second = 0, outsideWrong = 0;
    for (uint32_t row = 0; row < SIZE; ++row)
        for (uint32_t column = 0; column < SIZE; ++column) {
            const float x = std::fabs(float(column) + 0.5f - 64.0f), y = std::fabs(float(row) + 0.5f - 64.0f);
            const uint32_t pixel = pixels[row * SIZE + column];
            if (x < 23 && y < 23) {
                ++inside;
                first += near(pixel, PregameScene::PROP_COLORS[0]);
                second += near(pixel, PregameScene::PROP_COLORS[1]);
            } else if (x > 27 || y > 27) {
                outsideWrong += pixel != BACKGROUND;
            }
        }
    // Both colours in about equal shares; the rest are texels the filter blends at the squares'
    // edges.
    EXPECT_GT(first, inside / 4) << second << " of " << inside;
    EXPECT_GT(second, inside / 4) << first << " of " << inside;
    EXPECT_GT(first + second, inside * 3 / 5);
    EXPECT_EQ(0u, outsideWrong);
}

// The local server's one figure of people, expanded as the download leaves it, wears the skin a
// class gives it: the clothes draw in the given skin's colour, none in the colour of the figure's
// own texture.
TEST_F(ModelMesaTest, TheServedFigureWearsTheSkinItIsGiven) {
    constexpr uint32_t FIGURE = 1501, OWN_SKIN = 1502, GIVEN_SKIN = 1503;
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    // Blue clothes of its own, red ones given; hair, face and trousers of neither hue.
    archive.Put(OWN_SKIN, VhServerModels::PersonTexture({0x404040, 0xC0A090, 0x2040E0, 0x2040E0, 0x404040}));
    archive.Put(GIVEN_SKIN,
                VhServerModels::PersonTexture({0x404040, 0xC0A090, 0xE03020, 0xE03020, 0x404040}));
    std::string packed;
    for (uint8_t byte :
         Testing::PackContainer(2, VhServerModels::TexturedChunks(VhServerModels::PersonBlocks(), OWN_SKIN)))
        packed.push_back(char(byte));
    archive.Put(FIGURE, packed);
    ASSERT_TRUE(MdlBloat(FIGURE, uint32_t(packed.size()), packed.data(), nullptr));
    char16_t figure[3], skinPath[3];
    MakeArchiveFilePath(FIGURE, figure);
    MakeArchiveFilePath(GIVEN_SKIN, skinPath);
    const auto count = [&](const HGrTexture* textures, uint32_t* red, uint32_t* blue) {
        HModel person = Keep(ModelCreate(std::u16string(figure, 2).c_str(), Vec3{0, 0, 0}, 0, textures));
        ASSERT_EQ(ModelIsLoaded(person), 1u);
        *red = *blue = 0;
        for (const uint32_t pixel : DrawWhenReady(person)) {
            const int r = int(pixel >> 16 & 0xFF), b = int(pixel & 0xFF);
            *red += r > b + 80;
            *blue += b > r + 80 && pixel != BACKGROUND;
        }
    };
    uint32_t red = 0, blue = 0;
    count(nullptr, &red, &blue);
    EXPECT_GT(blue, 200u) << "its own skin";
    EXPECT_EQ(0u, red);
    // As a class's model is made: the skin loaded from its file, modifiable for a hue shift.
    HGrTexture given[MODEL_BLIT_TEXTURES] = {
        GrTextureCreateFromFile(skinPath, GR_TEXTURE_ENABLE_MODIFICATION)};
    ASSERT_NE(nullptr, given[0]);
    count(given, &red, &blue);
    GrTextureClose(given[0]);
    EXPECT_GT(red, 200u) << "the given skin";
    EXPECT_EQ(0u, blue);
}

// The local server's sword hangs in the served figure's hand: a composite of the served skeleton
// (link points on its one bone) and a part lying off the screen, the sword linked at the right
// hand's key. Its pixels stand at the hand's side, from the hand upward, not at the figure's feet.
TEST_F(ModelMesaTest, TheServedSwordHangsInTheServedFiguresHand) {
    constexpr uint32_t SKELETON = 0x7001, PART = 0x7002, TEXTURE = 0x7003, SWORD = 0x7004;
    Testing::TempArchive archive;
    ASSERT_TRUE(archive.Ok());
    const auto put = [&](uint32_t id, const std::string& bytes) {
        archive.Put(id, bytes);
        return MdlBloat(id, uint32_t(bytes.size()), bytes.data(), nullptr);
    };
    const auto text = [](const Testing::Bytes& b) { return std::string(b.begin(), b.end()); };
    ASSERT_TRUE(put(
        SKELETON, text(Testing::PackContainer(
                      2, {{3001, Testing::PackedSkeletonEvents({{0, 0, 0}}, {}, {{11, {}}, {12, {}}}, {}, 0x1,
                                                               VhServerModels::PlayerLinkPoints())}}))));
    const std::string picture = VhServerModels::PaintedDds(32, [](uint32_t, uint32_t) { return 0xFF0000u; });
    ASSERT_TRUE(put(PART, VhServerModels::CompositePartFile(
                              {{200, -5, 210, 5, 0, 10, {0, 0, 1, 1}, {0, 0, 1, 1}}}, TEXTURE, picture)));
    archive.Put(TEXTURE, VhServerModels::ItemsTexture());
    ASSERT_TRUE(put(SWORD, text(Testing::PackContainer(
                               2, VhServerModels::TexturedChunks(VhServerModels::ItemBlocks(0), TEXTURE)))));
    const auto path = [](uint32_t id) {
        char16_t p[3];
        MakeArchiveFilePath(id, p);
        return std::u16string(p, 2);
    };
    HModel figure = Keep(ModelCreateFromSkeleton(path(SKELETON).c_str(), Vec3{}));
    const std::u16string part = path(PART);
    const char16_t* names[1] = {part.c_str()};
    uint32_t classes[1] = {};
    ModelSetGeometryFiles(figure, 1, names, classes);
    ASSERT_EQ(ModelIsLoaded(figure), 1u);
    HModel sword = Keep(ModelCreate(path(SWORD).c_str(), Vec3{}, 2));
    ASSERT_EQ(ModelIsLoaded(sword), 1u);
    ModelLink(figure, 0x5F19EA9B, sword, 0);
    ModelSetTranslation(figure, Vec3{0, 0, 0});
    const std::vector<uint32_t> pixels =
        AnimateAndDraw(figure, 2, [&] { ModelFromHandle(figure)->m_flags |= MODEL_FLAG_TRANSFORM_DIRTY; });
    // Where the pose put the hand (the served skeleton's keys turn its bone a little): 13 units to
    // the side and 34 up before the turn.
    TArray<Vec3> hands;
    ModelGetLinkPoints(figure, 0x5F19EA9B, &hands, nullptr);
    ASSERT_EQ(hands.Count(), 1u);
    const Vec3 hand = hands[0];
    EXPECT_NEAR(hand.x, 13.0, 3.0);
    EXPECT_NEAR(hand.z, -34.0, 6.0);
    // Screen x follows world x from -64, rows world z from -100; the sword is 46 long, its grip's
    // end in the hand.
    double sx = 0, n = 0, lowest = -1000, highest = 1000;
    for (uint32_t row = 0; row < SIZE; ++row)
        for (uint32_t column = 0; column < SIZE; ++column)
            if (pixels[row * SIZE + column] != BACKGROUND) {
                sx += column + 0.5;
                ++n;
                lowest = std::max(lowest, row + 0.5 - 100.0);
                highest = std::min(highest, row + 0.5 - 100.0);
            }
    ASSERT_GT(n, 50);
    EXPECT_NEAR(sx / n - 64.0, hand.x, 1.5);
    EXPECT_NEAR(lowest, hand.z, 3.0) << "the grip's end in the hand";
    EXPECT_NEAR(highest - lowest, -46.0, 3.0) << "the blade upward";
}
