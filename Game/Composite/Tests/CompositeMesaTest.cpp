// A player composite drawn through the GL ES back end on llvmpipe: every base part shows where its
// geometry lies, a solid chest item takes the base chest part's place on the picture, and an
// overlay chest item is drawn beside the base part, which stays.
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/ModelInstFixture.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/PropScope.h"
#include "Testing/TempArchive.h"
#include "Testing/Testing.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace CompositeMesaTestLocal {

namespace {

constexpr uint32_t SIZE = 128;
constexpr uint32_t BACKGROUND = 0xFF203040;
constexpr uint32_t PROF = 1, RACE = 2, SEX = 1;

struct Region {
    const char* name;
    uint32_t file;
    float x0, x1, z0, z1;
};
// Face, hair, the four base lists (3 is the chest), and the two chest items.
const Region s_face{"face", 0x6401, -50, -30, -90, -70};
const Region s_hair{"hair", 0x6402, -20, 0, -90, -70};
const Region s_chest{"base chest", 0x6403, -50, -30, -50, -30};
const Region s_list4{"list 4", 0x6404, -20, 0, -50, -30};
const Region s_list5{"list 5", 0x6405, 10, 30, -50, -30};
const Region s_list6{"list 6", 0x6406, 40, 60, -50, -30};
const Region s_solid{"solid chest item", 0x6410, -50, -30, -10, 10};
const Region s_overlay{"overlay chest item", 0x6411, 10, 30, -10, 10};
constexpr uint32_t SKELETON = 0x6400;

// A part file: a quad of the region in the plane y = 0, both windings, skinned by group 0.
Testing::ModelFileWriter PartQuad(const Region& r) {
    using ModelTesting::SkinnedVertex;
    Testing::ModelFileWriter w = ModelTesting::Drawable();
    const std::vector<SkinnedVertex> corners = {{{r.x0, 0, r.z0}, 0, {0, -1, 0}, {0, 0}},
                                                {{r.x1, 0, r.z0}, 0, {0, -1, 0}, {1, 0}},
                                                {{r.x0, 0, r.z1}, 0, {0, -1, 0}, {0, 1}},
                                                {{r.x1, 0, r.z1}, 0, {0, -1, 0}, {1, 1}}};
    Testing::ModelGeosetDesc set = ModelTesting::SkinnedMesh(corners);
    set.indices[0] = {0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3};
    set.indices[1] = set.indices[2] = set.indices[0];
    w.geosets = {set};
    w.skeleton = false;
    return w;
}

class CompositeMesaTest : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create(SIZE, SIZE);
        ASSERT_TRUE(m_archive.Ok());
        Testing::GrTransformResetForTest();
        // Looking along +y at the point 36 units up, z down the screen: one world unit per pixel.
        const Vec3 eye{0, -500, -36}, target{0, 0, -36}, up{0, 0, -1};
        const GrRect rect{-64, -64, 64, 64};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 1000.0f);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        if (m_model)
            ModelClose(m_model);
        if (m_composite)
            CompositeClose(m_composite);
        CompositeShutdown();
        ModelShutdown();
        if (m_device)
            GrDeviceFlush(m_device);
        Testing::GrTransformResetForTest();
        GlDeviceTest::TearDown();
    }
    void Put(uint32_t file, const Testing::ModelFileWriter& w) {
        const std::vector<uint8_t> bytes = w.Save(2);
        m_archive.PutExpanded(file, bytes.data(), uint32_t(bytes.size()));
    }
    // The picture of the composite's model, drawn once its materials have their textures.
    std::vector<uint32_t> Draw() {
        std::vector<uint32_t> pixels;
        m_readyDraws = 0;
        for (int tries = 0; tries < 2000; ++tries) {
            CompositeUpdateAll();
            TArray<HGrModel> list;
            ModelAnimate(m_model, 0.0f, &list, 0);
            // The frame's culling frustum, which the world view gives its models.
            for (HGrModel grModel : list)
                GrModelSetFrustumCurrent(grModel);
            GrDeviceClear(m_device, 3, BACKGROUND);
            GrDeviceRender(m_device, list.Count(), list.Ptr(), 0);
            GrDeviceFlush(m_device);
            pixels.assign(SIZE * SIZE, 0xCDCDCDCD);
            GrDeviceCapture(m_device, GR_FORMAT_ARGB_8888, GrDims{SIZE, SIZE}, pixels.data());
            GrDeviceEndFrame(m_device);
            // Once the textures are in, one more update and picture for the rebuild they allow.
            if (ModelMaterialsReady(m_model) && ++m_readyDraws > 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pixels;
    }
    // Whether the region's middle pixel shows anything but the background.
    static bool Shown(const std::vector<uint32_t>& pixels, const Region& r) {
        const int column = int((r.x0 + r.x1) / 2 + 64.0f);
        const int row = int((r.z0 + r.z1) / 2 + 36.0f + 64.0f);
        return pixels[size_t(row) * SIZE + size_t(column)] != BACKGROUND;
    }

    Testing::PropScope m_props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } m_time;
    Testing::TempArchive m_archive;
    Testing::CompositeState m_state;
    HComposite m_composite = nullptr;
    HModel m_model = nullptr;
    int m_readyDraws = 0;
    Testing::EnvScope m_platform{"EGL_PLATFORM", "surfaceless"};
    Testing::EnvScope m_software{"LIBGL_ALWAYS_SOFTWARE", "1"};
    Testing::EnvScope m_driver{"GALLIUM_DRIVER", "llvmpipe"};
};

}  // namespace

TEST_F(CompositeMesaTest, ASolidChestItemTakesTheBaseChestsPlaceAndAnOverlayDoesNot) {
    Testing::ModelFileWriter skeleton = ModelTesting::Drawable();
    skeleton.geometry = false;
    skeleton.skeletonFlags = 0x1;  // composited
    Put(SKELETON, skeleton);
    const Region* parts[] = {&s_face, &s_hair, &s_chest, &s_list4, &s_list5, &s_list6, &s_solid, &s_overlay};
    for (const Region* r : parts)
        Put(r->file, PartQuad(*r));
    Testing::CompositeDataWriter writer;
    writer.races = 3;
    writer.Add(0, 0, {});
    const std::pair<uint32_t, uint32_t> kinds[] = {
        {1, SKELETON},     {10, s_face.file}, {11, s_face.file}, {12, s_hair.file}, {13, s_hair.file},
        {3, s_chest.file}, {4, s_list4.file}, {5, s_list5.file}, {6, s_list6.file}, {9, s_face.file}};
    for (const auto& [kind, file] : kinds) {
        const uint16_t id = writer.Add(kind, PROF, {file, 0, 0, 0, 0, file});
        writer.lists.push_back({RACE, PROF, kind, {id}});
    }
    const uint16_t solid = writer.Add(15, PROF, {s_solid.file, 0, 0, 0, 0, s_solid.file});
    const uint16_t overlay =
        writer.Add(15, PROF, {s_overlay.file, 0, 0, 0, 0, s_overlay.file}, COMPOSITE_INFO_OVERLAY);
    ASSERT_TRUE(m_state.Catalogue(writer.Save()));
    const uint32_t appearance =
        CharCliAppearanceSet(3, PROF) | CharCliAppearanceSet(4, RACE) | CharCliAppearanceSet(6, SEX);
    float scale = 0;
    m_composite = CompositeCreatePlayer(0, 0, appearance, Vec3{0, 0, 0}, &m_model, &scale);
    ASSERT_NE(nullptr, m_composite);
    ASSERT_NE(nullptr, m_model);

    struct Case {
        const char* name;
        uint16_t item;  // 0: none
        bool chest, solidShown, overlayShown;
    };
    for (const Case& c :
         {Case{"the base body", 0, true, false, false}, Case{"a solid chest item", solid, false, true, false},
          Case{"an overlay chest item", overlay, true, false, true}}) {
        SCOPED_TRACE(c.name);
        if (c.item)
            CompositeSetComposite(m_composite, c.item, 0, 0);
        const std::vector<uint32_t> pixels = Draw();
        for (const Region* r : {&s_face, &s_hair, &s_list4, &s_list5, &s_list6})
            EXPECT_TRUE(Shown(pixels, *r)) << r->name;
        EXPECT_EQ(c.chest, Shown(pixels, s_chest));
        EXPECT_EQ(c.solidShown, Shown(pixels, s_solid));
        EXPECT_EQ(c.overlayShown, Shown(pixels, s_overlay));
    }
}

}  // namespace CompositeMesaTestLocal
