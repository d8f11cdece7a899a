// The pre-game camera: its state table, what the mouse may do in each state, the framing rules as
// goldens, and the idle turn; and the shared character lights and stance tables.
#include "Base/Rtl/Time.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Pregame/UiCharModel.h"
#include "Game/Ui/Pregame/UiPregameInt.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Testing/FakeClock.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/Testing.h"

#include <cmath>
#include <cstring>

namespace {

// Runs the camera functions on a scene object the fixture owns: a test sets a state or feeds mouse
// input, then reads the value shown and the target it glides to. Steps within a test build on the
// scene left by earlier ones, so their order matters. The last two tests leave the scene aside:
// one counts holders of a shared light zone, the other writes small model files, loads them and
// asks which sequence plays. Bits gives a float's exact pattern for comparisons that allow no
// rounding.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class UiPregameCameraTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_scene.frame = m_parent;
    }
    // Slots are raw pointers, each holding one reference to its model if it has one. The model is
    // released before its slot is deleted, and the list is cleared so that nothing later reaches a
    // deleted slot.
    void TearDown() override {
        for (UiPregameSlot* slot : m_scene.slots) {
            if (slot->model)
                UiChModelRelease(slot->model);
            delete slot;
        }
        m_scene.slots.Clear();
        UiTest::TearDown();
    }
    // The x and y passed here are movements, not positions; held is a mask of button bits.
    void Drag(uint32_t held, float dx, float dy) {
        FrameMouseMsg msg = {};
        msg.buttonState = held;
        msg.x = dx;
        msg.y = dy;
        UiPregameMouseDelta(&m_scene, msg);
    }
    void Wheel(float w) {
        FrameMouseMsg msg = {};
        msg.wheel = w;
        UiPregameMouseWheel(&m_scene, msg);
    }
    UiPregameScene m_scene;
};

constexpr uint32_t RIGHT = 4;
constexpr uint32_t MIDDLE = 2;

TEST_F(UiPregameCameraTest, TheStateTableSetsTheTargets) {
    UiPregameSetCameraState(&m_scene, 1);
    // This is the next float above 120. EXPECT_FLOAT_EQ against 120 would accept either, hence the
    // comparison of bits.
    EXPECT_EQ(0x42F00001u, Bits(m_scene.distance.target));
    EXPECT_FLOAT_EQ(0.0190058f, m_scene.pitch.target);
    // A non-zero yaw target is planted so that the 0 expected after entering state 2 proves a
    // reset.
    m_scene.yaw.target = 1;
    UiPregameSetCameraState(&m_scene, 2);
    EXPECT_EQ(0x3F5F66F4u, Bits(m_scene.fov.target));
    EXPECT_EQ(85.0f, m_scene.distance.target);
    EXPECT_EQ(0.0f, m_scene.yaw.target);
    // The select state takes pitch, distance and yaw only when it comes from the login state.
    m_scene.yaw.target = 1;
    // Coming from state 2, only the field of view changes, to 75 degrees in radians; the distance
    // of 85 and the planted yaw stay.
    UiPregameSetCameraState(&m_scene, 3);
    EXPECT_EQ(85.0f, m_scene.distance.target);
    EXPECT_EQ(1.0f, m_scene.yaw.target);
    EXPECT_FLOAT_EQ(1.308997f, m_scene.fov.target);
    // The reset returns to the login state, so the same call now takes distance 100 and yaw 0 as
    // well.
    UiPregameResetCamera(&m_scene);
    UiPregameSetCameraState(&m_scene, 3);
    EXPECT_EQ(100.0f, m_scene.distance.target);
    EXPECT_EQ(0.0f, m_scene.yaw.target);
    // Without a chapter camera the values glide: nothing snapped.
    EXPECT_EQ(0.0f, m_scene.pitch.value);
    EXPECT_EQ(0u, UiPregameCameraMask(0));
    EXPECT_EQ(2u, UiPregameCameraMask(1));
    EXPECT_EQ(7u, UiPregameCameraMask(2));
    EXPECT_EQ(7u, UiPregameCameraMask(3));
}

TEST_F(UiPregameCameraTest, TheMouseTurnsTiltsAndZoomsOnlyWhereTheStateAllows) {
    Drag(RIGHT, 100, 100);
    Wheel(120);
    EXPECT_EQ(0.0f, m_scene.yaw.value);  // the login state allows nothing
    EXPECT_EQ(100.0f, m_scene.distance.value);
    // The state is written directly, which changes what the mouse may do without setting new
    // targets or reframing. The distance therefore remains 100 for the zoom steps below.
    m_scene.cameraState = 1;
    Drag(RIGHT, 100, 100);
    Wheel(-120);
    // 100 units of drag make 8 degrees, or 0.08 degrees a unit.
    EXPECT_FLOAT_EQ(0.13962634f, m_scene.yaw.value);
    EXPECT_EQ(0.0f, m_scene.pitch.value);
    EXPECT_EQ(100.0f, m_scene.distance.value);
    m_scene.cameraState = 3;
    // Yaw wraps from just below pi to just above -pi.
    m_scene.yaw.value = 3.14f;
    Drag(RIGHT, 10, 0);
    // 3.14 + 0.01396 passes pi, so a whole turn is taken off, leaving about -3.1292. The target
    // must wrap too, or the camera would swing a full turn to reach it.
    EXPECT_NEAR(3.14f + 0.013962634f - 2 * 3.14159265f, m_scene.yaw.value, 1e-5f);
    EXPECT_EQ(m_scene.yaw.value, m_scene.yaw.target);
    // The oversized drags run into the pitch limits, which are not symmetric: upward movement
    // raises pitch to 54 degrees, downward movement stops near -14.
    Drag(RIGHT, 0, -10000);
    EXPECT_FLOAT_EQ(0.9424779f, m_scene.pitch.value);
    Drag(RIGHT, 0, 10000);
    EXPECT_FLOAT_EQ(-0.24504423f, m_scene.pitch.value);
    struct Zoom {
        float wheel;
        float dy;
        float distance;
    };
    // Rows are cumulative, starting from 100. A wheel step of 120 moves 13.75 units, so -1200
    // would reach 251.25 and is held at 250; 1200 then gives 112.5, and 2400 would pass the lower
    // limit of 85.
    const Zoom zooms[] = {{-120, 0, 113.75f}, {-1200, 0, 250},    {1200, 0, 112.5f},
                          {2400, 0, 85},      {0, -0.01f, 92.5f}, {0, 1, 85}};
    for (const Zoom& zoom : zooms) {
        if (zoom.wheel != 0)
            Wheel(zoom.wheel);
        else
            Drag(MIDDLE, 0, zoom.dy);
        EXPECT_FLOAT_EQ(zoom.distance, m_scene.distance.value) << zoom.wheel << " " << zoom.dy;
    }
}

TEST_F(UiPregameCameraTest, FramingGoldens) {
    // Eye 100 out on y, level with the character's feet; near points half a unit above and below.
    const float visible = UiPregameVisibleHeight({0, 100, 0}, {0, 0, 0}, {0, 99, -0.5f}, {0, 99, 0.5f});
    // The near points are 1 apart, and each edge runs on 99 units along its unit direction: 1 + 2
    // * 99 * 0.447 is about 89.55. The 99 is measured along the slanted edge, so the result is
    // less than the 100 a flat plane at the feet would show.
    EXPECT_NEAR(1.0f + 2 * 99 * 0.5f / std::sqrt(1.25f), visible, 1e-3f);
    struct Row {
        uint32_t state;
        float visible;
        float height;
        float centre;
        float target;
    };
    // In the second row 180 exceeds the visible 100, so the target is 180 - 100 / 2 = 130. For
    // state 1 the limit is 0.8 * 100 = 80: 70 is halved, while 90 gives 90 - 40 = 50.
    const Row rows[] = {
        {3, 150, 70, 0, 35},    // fits: half the height
        {3, 100, 180, 0, 130},  // taller than the view: its top stays in sight
        {1, 100, 0, 70, 35},    // creation: half the centre's second value
        {1, 100, 0, 90, 50},    // above 0.8 H: the centre less 0.4 H
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(row.target, UiPregameHeightTarget(row.state, row.visible, row.height, row.centre));
}

TEST_F(UiPregameCameraTest, AModelWithEmptyBoundsIsFramedAs70HighOnceNotEveryFrame) {
    UiPregameSlot* slot = new UiPregameSlot;
    slot->model = UiChModelCreate();
    // A new model starts with no references; this one belongs to the slot and is given back in
    // TearDown.
    UiChModelAddRef(slot->model);
    m_scene.slots.Add(slot);
    m_scene.selected = 0;
    // A stale height, so that the 70 below must have been written by the framing.
    m_scene.modelHeight = 10;
    UiPregameSetCameraState(&m_scene, 3);
    EXPECT_EQ(70.0f, m_scene.modelHeight);
    EXPECT_EQ(70.0f, m_scene.modelCentre[1]);
    // At 100 units with a 75-degree view the whole 70 fit: the look-at rises to mid-height.
    EXPECT_FLOAT_EQ(35.0f, m_scene.lookAtOffset.target.y);
    // Framing again would put y back to 35; finding 2 after a frame shows that it did not.
    m_scene.lookAtOffset.target = {1, 2};
    UiPregamePrepare(&m_scene, 0.016f);
    EXPECT_EQ(2.0f, m_scene.lookAtOffset.target.y);
}

TEST_F(UiPregameCameraTest, TheLoginStateIdlesRound) {
    UiPregamePrepare(&m_scene, 1.0f);
    EXPECT_FLOAT_EQ(0.01f, m_scene.yaw.value);
    // Value and target are set together so no glide interferes. One second adds 0.01, which passes
    // pi and wraps to about -3.13.
    m_scene.yaw.value = m_scene.yaw.target = 3.14159f;
    UiPregamePrepare(&m_scene, 1.0f);
    EXPECT_LT(m_scene.yaw.value, -3.0f);
    EXPECT_EQ(0u, UiPregameViewMode(m_scene) == 1 ? 1u : 0u);
}

// The count is shared by the whole process, so this test needs it to be zero at the start. The
// first acquire creates the zone, the last release drops it, and setting lights or releasing
// without a holder asserts.
TEST(UiCharModelLights, AreSharedAndCountedAndTheStanceTableHasOneRowPerWeapon) {
    EXPECT_EQ(nullptr, UiCharModelGetLightZone());
    HGrModel none = nullptr;
    EXPECT_ASSERT(UiCharModelSetLightZone(1, &none), "s_charLightRefCount");
    UiCharModelAcquireLights();
    const HGrLightZone zone = UiCharModelGetLightZone();
    EXPECT_NE(nullptr, zone);
    UiCharModelAcquireLights();
    UiCharModelReleaseLights();
    EXPECT_EQ(zone, UiCharModelGetLightZone());
    EXPECT_ASSERT(UiCharModelSetLightZone(0, nullptr), "count && models");
    UiCharModelReleaseLights();
    EXPECT_EQ(nullptr, UiCharModelGetLightZone());
    EXPECT_ASSERT(UiCharModelReleaseLights(), "s_charLightRefCount");

    struct Row {
        uint32_t type;
        const char* letters;
    };
    // Letters stand in order of preference. Types 0, 3 and 200 share one string, and the stance
    // test below relies on it for weapon 0: u, then s, then t.
    const Row rows[] = {{1, "wstuhcr"},  {27, "wstuhcr"}, {5, "bswuhcr"},  {6, "phbuscr"},  {15, "hbwsucr"},
                        {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"}, {28, "tsrcubh"}, {32, "dswtuhc"},
                        {35, "yhcwsur"}, {36, "atrswch"}, {0, "usthbcr"},  {3, "usthbcr"},  {200, "usthbcr"}};
    for (const Row& row : rows)
        EXPECT_STREQ(row.letters, UiCharModelStanceLetters(row.type)) << row.type;
    EXPECT_EQ(0x8985FC38u, UiCharModelStanceSequence('u'));
    EXPECT_EQ(0x8985FC25u, UiCharModelStanceSequence('a'));
    EXPECT_EQ(0x8985FC3Bu, UiCharModelStanceSequence('y'));
    EXPECT_EQ(0u, UiCharModelStanceSequence('z'));
}

// Stances on loaded models: the first of the weapon's letters that the model has a sequence for,
// else the default stance, else the first row; the alternative flag goes with it.
class UiCharModelStance : public UiTesting::UiTest {};

TEST_F(UiCharModelStance, PlaysTheFirstLetterTheModelHasElseTheDefaultElseTheFirstRow) {
    TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    Testing::TempDir dir;
    const uint32_t s = UiCharModelStanceSequence('s');
    const uint32_t t = UiCharModelStanceSequence('t');
    const uint32_t u = UiCharModelStanceSequence('u');
    struct Row {
        const char* what;
        std::vector<uint32_t> ids;  // the model's rows, ascending
        bool alternative;
        uint32_t index;  // the row played
    };
    // Letter order decides, not row order: with s, t and u all present, row 2 plays. The unknown
    // id 0x100 fills row 0 so that choosing a later row is visible.
    const Row rows[] = {
        {"no weapon asks u first", {s, t, u}, false, 2},
        {"without u, s comes next", {s, t}, true, 0},
        {"without s, t", {0x100, t}, false, 1},
        {"none of the letters: the default", {0x100, UI_CHAR_MODEL_DEFAULT_STANCE}, false, 1},
        {"nothing known: the first row", {0x100, 0x200}, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One square of two triangles.
        Testing::ModelFileWriter w;
        w.layered.push_back({});
        Testing::ModelGeosetDesc set;
        set.indices[0] = {0, 1, 2, 0, 2, 3};
        set.indices[1] = set.indices[0];
        set.indices[2] = set.indices[0];
        set.modelFvf = 0x1;
        const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        // The vertex buffer is raw bytes: four corners of three floats, 48 bytes in all.
        set.vertices.resize(sizeof positions);
        std::memcpy(set.vertices.data(), positions, sizeof positions);
        w.geosets = {set};
        w.sequences.clear();
        // Sequences are written in the order of ids, so a position in that list is the index
        // ModelGetPlaying reports.
        for (uint32_t id : row.ids)
            w.sequences.push_back({0, id, 0, 100000});
        // The row's position gives each case its own file name, from a to e.
        const std::string path = dir.File(std::string("stance") + char('a' + (&row - rows)) + ".mdl");
        ASSERT_TRUE(w.WriteFile(path, 2));
        const std::u16string wide = Testing::Wide(path);
        HModel model = ModelCreate(wide.c_str(), Vec3{0, 0, 0});
        ASSERT_NE(nullptr, model);
        ASSERT_EQ(1u, ModelIsLoaded(model));
        UiCharModelPlayStance(model, 0, row.alternative);
        uint32_t index = 99;
        uint32_t flags = 0;
        ASSERT_TRUE(ModelGetPlaying(model, &index, &flags));
        EXPECT_EQ(row.index, index);
        // The alternative flag adds 2 to the 16 that both cases carry; higher flag bits are
        // ignored.
        EXPECT_EQ(row.alternative ? 18u : 16u, flags & 0xFF);
        ModelClose(model);
    }
    ModelShutdown();
}

}  // namespace
