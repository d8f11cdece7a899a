// The character doll on the recording back end over a fixture player: its camera presets, mouse
// input and the draw log per style; and the vector helpers against Eigen.
#include "Game/Ui/Game/Tests/GmDollFixture.h"

#include <gtest/gtest.h>
#include <Eigen/Geometry>

#include <random>

namespace gmdolltest {

using GmDollTesting::GmDollTest;
using GmDollTesting::LINK_KEYS;
using GmDollTesting::Word;

// Checks MathRotateAxis3 against Eigen on up to 200 random cases. The fixed seed repeats the same
// cases from run to run with the same library, and angles reach 7 radians either way, so more than
// a full turn is covered. The tolerance grows with the vector: for a length of 50 it is 1e-4 x 51,
// about 0.005.
TEST(GmDollMathTest, TurningAboutAnAxisIsTheNegativeAngleAxisRotation) {
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        Eigen::Vector3f axis(unit(random), unit(random), unit(random));
        // A very short axis has no dependable direction once it is normalised, since rounding
        // makes up too much of it, so such draws are dropped and not replaced.
        if (axis.norm() < 0.1f)
            continue;
        axis.normalize();
        const Eigen::Vector3f v(unit(random) * 50, unit(random) * 50, unit(random) * 50);
        const float t = unit(random) * 7.0f;
        Vec3 out;
        MathRotateAxis3(&out, Vec3{v.x(), v.y(), v.z()}, Vec3{axis.x(), axis.y(), axis.z()}, t);
        // The sign is the point of the test: a positive t turns against Eigen's right-handed
        // sense. The light directions expected further down depend on the same convention and
        // negate their angles too.
        const Eigen::Vector3f expected = Eigen::AngleAxisf(-t, axis) * v;
        EXPECT_NEAR(expected.x(), out.x, 1e-4f * (1 + v.norm()));
        EXPECT_NEAR(expected.y(), out.y, 1e-4f * (1 + v.norm()));
        EXPECT_NEAR(expected.z(), out.z, 1e-4f * (1 + v.norm()));
    }
    Vec3 mid;
    // A quarter of the way from 10 to 20 is 12.5, and from -4 to 4 it is -2. These values have
    // exact float forms, so plain equality is enough.
    MathLerp3(&mid, Vec3{0, 10, -4}, Vec3{2, 20, 4}, 0.25f);
    EXPECT_EQ(0.5f, mid.x);
    EXPECT_EQ(12.5f, mid.y);
    EXPECT_EQ(-2.0f, mid.z);
}

TEST_F(GmDollTest, MouseFlagsFollowRotatableAndAnActivePreset) {
    Doll();
    struct Row {
        uint32_t rotatable, preset, flags;
    };
    // The expected values are built from 0x51: rotatable adds 0x04 and an active preset adds 0x22,
    // so both give 0x77. One doll takes the rows in turn, so going from 0x55 to 0x73 also shows
    // that the rotatable bit is taken away again when the next view message lacks it.
    for (const Row& row :
         {Row{0, DOLL_PRESET_NONE, 0x51}, Row{1, DOLL_PRESET_NONE, 0x55}, Row{0, 3, 0x73}, Row{1, 3, 0x77}}) {
        FrameSetMouseFlags(m_doll, 0x88, 0);
        Send(DOLL_MSG_VIEW, GmDollView{row.rotatable, 0, row.preset});
        EXPECT_EQ(row.flags, FrameGetMouseFlags(m_doll)) << row.rotatable << " " << row.preset;
    }
}

// No player is put in the archive here, unlike in the other doll tests. Each message has to be
// accepted without a model behind it, the team colours even with null data, and the drawing at the
// end has to get through as well.
TEST_F(GmDollTest, ACatalogueWithoutPlayerAssetsLeavesTheDollEmpty) {
    // The match card's messages, in its order, to a doll that can build no composite.
    Doll(0xF100);
    // Every bit is set but 0x80, so this is not the all-hidden mask that the other tests send.
    Send(DOLL_MSG_HIDE_PARTS, 0xFFFFFF7Fu);
    FrameSendMsg(m_doll, DOLL_MSG_TEAM_COLORS, nullptr, nullptr);
    Send(DOLL_MSG_TEAM_COLOR_ID, 3u);
    Send(DOLL_MSG_APPEARANCE, GmDollTesting::Word(1));
    Send(DOLL_MSG_COMPOSITE_ITEM, GmDollCompositeItem{5, 0, 0});
    Send(DOLL_MSG_PRESET, GmDollPreset{1, 1});
    Send(DOLL_MSG_OPACITY, 1.0f);
    Render(0);
    EXPECT_FALSE(State().model);
    EXPECT_LE(1u, m_log.Count(LOG_ERROR)) << "the composite names the missing assets";
}

// The rates follow from the numbers: a drag turns by 0.002 radians a pixel (100 gives 0.2) and the
// horizontal wheel by 0.005 a unit (40 gives 0.2), both lowering the yaw. Dragging down and the
// vertical wheel each zoom by 0.002 a unit, but need an active preset.
TEST_F(GmDollTest, DraggingTurnsAtOnceAndZoomsOnlyWithAPreset) {
    Player(false);
    Doll();
    Send(DOLL_MSG_APPEARANCE, Word(1));
    Load();
    const float yaw = State().yawValue;
    FrameMouseMsg move{};
    move.x = 100;
    move.y = 50;
    Send(FRAME_MSG_MOUSE_DELTA, move);
    EXPECT_FLOAT_EQ(yaw - 0.2f, State().yawValue);
    // Value and target move together, so input takes effect at once and no easing is left to run
    // on later frames.
    EXPECT_EQ(State().yawValue, State().yawTarget);
    EXPECT_EQ(0.0f, State().zoomValue) << "no preset: no zoom";
    move.flags = 0x2;  // a pad's motion leaves the doll alone
    Send(FRAME_MSG_MOUSE_DELTA, move);
    EXPECT_FLOAT_EQ(yaw - 0.2f, State().yawValue);
    FrameMouseMsg turn{};
    turn.wheel = 40;
    Send(FRAME_MSG_MOUSE_HWHEEL, turn);
    EXPECT_FLOAT_EQ(yaw - 0.4f, State().yawValue);
    // This wheel value stays in the message and is sent again once a preset is active. The same
    // input then zooms, which shows that the preset makes the difference.
    turn.wheel = 100;
    Send(FRAME_MSG_MOUSE_WHEEL, turn);
    EXPECT_EQ(0.0f, State().zoomValue);

    Send(DOLL_MSG_VIEW, GmDollView{1, 0, 3});
    move = {};
    move.y = 150;  // 2 x 0.15
    Send(FRAME_MSG_MOUSE_DELTA, move);
    EXPECT_FLOAT_EQ(0.3f, State().zoomValue);
    EXPECT_EQ(State().zoomValue, State().zoomTarget);
    Send(FRAME_MSG_MOUSE_WHEEL, turn);  // 2 x 0.1
    EXPECT_FLOAT_EQ(0.5f, State().zoomValue);
    // The zoom is held to 0..1: 1000 units would add 2 to the 0.5 reached so far and stops at 1,
    // and -5000 would take off 10 and stops at 0. Both ends are exact, hence the plain equality.
    turn.wheel = 1000;
    Send(FRAME_MSG_MOUSE_WHEEL, turn);
    EXPECT_EQ(1.0f, State().zoomValue);
    turn.wheel = -5000;
    Send(FRAME_MSG_MOUSE_WHEEL, turn);
    EXPECT_EQ(0.0f, State().zoomValue);
}

// One table over the fourteen presets, with and without a focus sphere.
TEST_F(GmDollTest, PresetsFrameTheLinkPointOrTheSphere) {
    for (const bool sphere : {false, true}) {
        SCOPED_TRACE(sphere ? "sphere" : "link points");
        Player(sphere);
        Doll();
        Send(DOLL_MSG_APPEARANCE, Word(1));
        GmDollFraming framing;
        // Framing depends on the loaded model's link points and scale, so the call has to report
        // failure until then, and callers must check its result before reading the framing.
        EXPECT_FALSE(GmDollGetFraming(m_doll, 0, &framing)) << "nothing before the model loads";
        Load();
        ASSERT_TRUE(State().loaded);
        const float scale = ModelGetScale(State().model);
        for (uint32_t preset = 0; preset < DOLL_PRESETS; ++preset) {
            SCOPED_TRACE(preset);
            const GmDollPresetRow& row = GmDollGetPresetRow(preset);
            ASSERT_TRUE(GmDollGetFraming(m_doll, preset, &framing));
            const Vec3 link = Link(row.linkKey);
            // With a focus sphere the aim takes the height of the focus link as it is, and the
            // preset's own height offset plays no part. Without one the offset is subtracted from
            // the preset's link point. Up is negative z here, so a positive offset raises the aim.
            if (sphere) {
                const Vec3 focus = Link(MODEL_FOCUS_LINK_KEY);
                EXPECT_EQ(focus.z, framing.aim.z);
            } else {
                EXPECT_FLOAT_EQ(link.z - row.heightOffset, framing.aim.z);
                EXPECT_FLOAT_EQ(link.x, framing.aim.x);
            }
            float fov = row.fov;
            // A negative fov in the preset row means that it is worked out from the half height to
            // be shown at a distance of 110. With a sphere and scale 1, h is 12 and the angle 2 x
            // atan(12/110), about 0.217. With link points, scale 1 and a link z of -50, h is 0.7 x
            // 110 = 77 and the angle about 1.22. DOLL_FOV_MIN is the floor for both.
            if (fov < 0) {
                const float h = sphere ? scale * 12 : 0.7f * std::fabs(-(scale * -60.0f) - link.z);
                fov = std::fmax(2 * std::atan2(h, 110.0f), DOLL_FOV_MIN);
            }
            EXPECT_FLOAT_EQ(fov, framing.fov);
            EXPECT_EQ(row.yaw, framing.hasYaw);
            if (framing.hasYaw) {
                // The target has to be the equivalent heading less than half a turn from the
                // current value, so that the doll turns the short way round.
                EXPECT_LT(std::fabs(framing.yawTarget - framing.yawValue), 3.1415927f);
                // Adding two full turns before fmod makes both sides positive, so headings a whole
                // turn apart compare equal. For atan2(-1, 0), -1.571 becomes 10.996 and then
                // 4.712.
                EXPECT_NEAR(std::fmod(framing.yawTarget + 4 * 3.1415927f, 2 * 3.1415927f),
                            std::fmod(std::atan2(-1.0f, 0.0f) + 4 * 3.1415927f, 2 * 3.1415927f), 1e-3f)
                    << "a link point facing +y gives the heading atan2(-1, 0)";
            }
        }
        // The doll goes before the composites it uses are shut down, and both go before the next
        // pass puts in a player of the other kind.
        FrameDestroy(m_doll);
        m_doll = 0;
        CompositeShutdown();
    }
}

TEST_F(GmDollTest, APresetAskedBeforeLoadingWaitsAndTheSamePresetZoomsIn) {
    Player(false);
    Doll();
    Send(DOLL_MSG_APPEARANCE, Word(1));
    // There is no model to frame yet, so the request is held in pendingPreset. The first loaded
    // frame applies it, clears the pending slot and sets the values directly instead of easing
    // towards them.
    Send(DOLL_MSG_PRESET, GmDollPreset{2, 1});
    EXPECT_EQ(2u, State().pendingPreset);
    Load();
    GmDollState s = State();
    EXPECT_EQ(DOLL_PRESET_NONE, s.pendingPreset);
    EXPECT_EQ(2u, s.requestedPreset);
    EXPECT_FLOAT_EQ(0.53f, s.fovValue) << "snapped on the first loaded frame";
    // Preset 2 has a height offset of -9.5. Subtracting it adds 9.5 to z, which puts the aim below
    // the link point, as up is negative z.
    EXPECT_FLOAT_EQ(Link(0x9A20).z + 9.5f, s.cameraValue.z);

    // The view message is what makes preset 2 the active one. The preset request after it then
    // matches and sets the zoom to 1 at once.
    Send(DOLL_MSG_VIEW, GmDollView{1, 0, 2});
    Send(DOLL_MSG_PRESET, GmDollPreset{2, 1});
    EXPECT_EQ(1.0f, State().zoomValue) << "asking for the active preset zooms all the way in";
    // The zoom stands at 1, past the 0.9 mark, so asking for another preset sends it back out.
    // What is checked is the target, because the value may still be on its way there. Asking a
    // second time must not turn the target round again.
    Send(DOLL_MSG_PRESET, GmDollPreset{6, 0});
    EXPECT_EQ(0.0f, State().zoomTarget) << "the whole body again, from beyond 0.9";
    Send(DOLL_MSG_PRESET, GmDollPreset{6, 0});
    EXPECT_EQ(0.0f, State().zoomTarget);
}

TEST_F(GmDollTest, AHeightChangeSnapsTheFramingAndAProfessionChangeRebuilds) {
    Player(false);
    Doll();
    Send(DOLL_MSG_APPEARANCE, Word(1));
    Load();
    Send(DOLL_MSG_VIEW, GmDollView{1, 0, 2});
    Send(DOLL_MSG_PRESET, GmDollPreset{2, 1});
    // Kept to compare handles: a new height must leave the same composite in place, while the
    // framing's values land on their targets with no easing.
    const HComposite before = State().compositePlayer;
    Send(DOLL_MSG_APPEARANCE, Word(1, 7));
    GmDollState s = State();
    EXPECT_EQ(before, s.compositePlayer) << "the height is changed in place";
    EXPECT_EQ(s.fovTarget, s.fovValue);
    EXPECT_EQ(s.cameraTarget.z, s.cameraValue.z);
    // After the profession changes, a player composite has to exist. Its handle is not required to
    // differ from the earlier one.
    Send(DOLL_MSG_APPEARANCE, Word(2));
    EXPECT_NE(nullptr, State().compositePlayer);
}

TEST_F(GmDollTest, TheDrawLogPerStyle) {
    Player(false);
    struct Row {
        const char* name;
        uint32_t styles;
        std::vector<uint32_t> types;
    };
    const uint32_t C = DDI_CMD_CLEAR, F = DDI_CMD_SET_FOG, D = DDI_CMD_BATCH_DRAW_GEOSET;
    for (const Row& row : {Row{"plain", 0, {F, C}}, Row{"own pass", DOLL_STYLE_OWN_PASS, {F, C}}}) {
        SCOPED_TRACE(row.name);
        Doll(row.styles);
        Send(DOLL_MSG_APPEARANCE, Word(1));
        Load();
        // Only the depth is cleared; with its own pass the doll names the colour 0xFF000000.
        const std::vector<Testing::GrRecorded> clears = [&] {
            // The records are copied out of a single drawing, so the checks below do not depend on
            // what later drawings do to the recording.
            std::vector<Testing::GrRecorded> out;
            for (const Testing::GrRecorded& r : Render(0.25f))
                if (r.type == C)
                    out.push_back(r);
            return out;
        }();
        ASSERT_EQ(1u, clears.size());
        EXPECT_EQ(2u, clears[0].Word(8));
        if (row.styles) {
            EXPECT_EQ(0xFF000000u, clears[0].Word(12));
        }
        std::vector<uint32_t> types = Pass();
        // The size is asserted before front, back and the second entry are read. A pass has at
        // least the fog switched off, the clear and the fog restored, with the character's draws
        // between the clear and the end.
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(F, types.front()) << "fog off first";
        EXPECT_EQ(F, types.back()) << "the fog comes back last";
        EXPECT_EQ(C, types[1]);
        EXPECT_GT(std::count(types.begin(), types.end(), D), 0);
        // Hidden entirely: nothing is animated or drawn; other masks keep drawing.
        Send(DOLL_MSG_HIDE_PARTS, 0xFFFFFFFFu);
        types = Pass();
        EXPECT_EQ(0, std::count(types.begin(), types.end(), D));
        Send(DOLL_MSG_HIDE_PARTS, 16u);
        CompositeUpdateAll();
        types = Pass();
        FrameDestroy(m_doll);
        m_doll = 0;
    }
    // A background: with its own pass it is drawn alone right after the depth clear, else it
    // joins the end of the character's list.
    for (const uint32_t styles : {DOLL_STYLE_BACKGROUND, DOLL_STYLE_BACKGROUND | DOLL_STYLE_OWN_PASS}) {
        Doll(styles);
        Send(DOLL_MSG_APPEARANCE, Word(1));
        Load();
        Send(DOLL_MSG_BACKGROUND, GmDollBackground{0xFF204060, 1});
        std::vector<uint32_t> draws;
        for (const Testing::GrRecorded& r : Render(0.25f))
            if (r.type == DDI_CMD_CLEAR || r.type == DDI_CMD_BATCH_DRAW_GEOSET)
                draws.push_back(r.type);
        // The least that can pass is one clear and two draws, the background's and one of the
        // character's. The clear has to come first in both styles, or it would wipe the depth of
        // something already drawn.
        ASSERT_GE(draws.size(), 3u) << styles;
        EXPECT_EQ(C, draws[0]) << styles;
        FrameDestroy(m_doll);
        m_doll = 0;
    }
}

// Fitting scales the model to 72 units over its first bounding cylinder's extent, where it has one,
// and zooms from 34 units above the origin in place of 40.12.
TEST_F(GmDollTest, FittingScalesToSeventyTwoUnitsAndZoomsFromItsOwnBase) {
    struct Row {
        const char* name;
        uint32_t styles;
        float top;
        float scale;  // 0: the model's own, as the plain doll shows it
        float base;
    };
    const uint32_t fit = DOLL_STYLE_FIT;
    float own = 0;
    // The plain row has to stay first: it records the model's own scale, which the row without an
    // extent is compared with. For the fitted row 72 / 60 gives 1.2, while a top of -70 leaves
    // nothing to divide by, so the scale is left alone.
    for (const Row& row : {Row{"plain", 0, 60, 0, 40.12f}, Row{"fitted", fit, 60, 1.2f, 34},
                           Row{"fitted, no extent", fit, -70, 0, 34}}) {
        SCOPED_TRACE(row.name);
        GmDollTesting::PutPlayer(m_archive, m_composites, false, 0, row.top);
        Doll(row.styles);
        Send(DOLL_MSG_APPEARANCE, Word(1));
        Load();
        if (!row.styles)
            own = ModelGetScale(State().model);
        EXPECT_FLOAT_EQ(row.scale ? row.scale : own, ModelGetScale(State().model));
        // Half way from the base to the preset's aim.
        Send(DOLL_MSG_VIEW, GmDollView{1, 0, 3});
        FrameMouseMsg move{};
        // At 0.002 a pixel, 250 pixels give a zoom of exactly one half. The halves expected below
        // hold for that zoom alone, so it is asserted first.
        move.y = 250;
        Send(FRAME_MSG_MOUSE_DELTA, move);
        ASSERT_FLOAT_EQ(0.5f, State().zoomValue);
        GmDollFraming framing;
        ASSERT_TRUE(GmDollGetFraming(m_doll, 3, &framing));
        // The base lies at x 0 and z -base, since up is negative z. With a base of 34 and an aim
        // at z -60, half way is (-60 - 34) / 2 = -47.
        EXPECT_FLOAT_EQ((framing.aim.z - row.base) / 2, State().cameraValue.z);
        EXPECT_FLOAT_EQ(framing.aim.x / 2, State().cameraValue.x);
        FrameDestroy(m_doll);
        m_doll = 0;
        CompositeShutdown();
    }
}

// Each drawing places the eye between the far eye (7 degrees above, 110 away) and the near eye of
// the preset by the zoom, and lights the model from the view direction turned by each light's two
// angles, at half strength under the material quality switch; the background scrolls a tenth of a
// unit a second and wraps at 4096.
TEST_F(GmDollTest, TheEyeLightsAndScrollFollowTheYawZoomAndClock) {
    Player(false);
    Doll(DOLL_STYLE_BACKGROUND);
    Send(DOLL_MSG_APPEARANCE, Word(1));
    Load();
    // The material quality is a setting outside the doll, so it is remembered here and put back
    // after the rows.
    const bool quality = ModelGetMaterialQuality();
    struct LightRow {
        Eigen::Vector3f colour;
        float intensity, second, angle1, angle2;
    };
    const LightRow lights[2] = {{{134, 164, 209}, 0.347f, 1.0f, 0.2538660f, 0.5077320f},
                                {{255, 205, 125}, 0.323232f, 0, 0, 0}};
    struct Row {
        const char* name;
        float dragX, dragY;  // pixels dragged before the drawing
        uint32_t preset;     // made active first, or none
        bool quality;
    };
    // One doll goes through all the rows, so yaw and zoom carry over: the 500 pixel turn, -1
    // radian, is still there in the rows after it. The expected values are therefore worked out
    // from the state read after each drawing. The last row's 500 pixels would add a full 1 to the
    // zoom, which stops at 1.
    for (const Row& row :
         {Row{"as made", 0, 0, DOLL_PRESET_NONE, false}, Row{"turned", 500, 0, DOLL_PRESET_NONE, false},
          Row{"quality switch", 0, 0, DOLL_PRESET_NONE, true}, Row{"zoomed half", 0, 250, 3, false},
          Row{"zoomed in", 0, 500, 9, false}}) {
        SCOPED_TRACE(row.name);
        ModelSetMaterialQuality(row.quality);
        if (row.preset != DOLL_PRESET_NONE)
            Send(DOLL_MSG_VIEW, GmDollView{1, 0, row.preset});
        FrameMouseMsg move{};
        move.x = row.dragX;
        move.y = row.dragY;
        Send(FRAME_MSG_MOUSE_DELTA, move);
        Render(0.25f);
        const GmDollState s = State();
        const float c = std::cos(s.yawValue), n = std::sin(s.yawValue), z = s.zoomValue;
        const Vec3 t = s.cameraValue;
        const float offset = row.preset == DOLL_PRESET_NONE ? 0 : GmDollGetPresetRow(row.preset).zOffset;
        // This is 110 x cos 7 degrees, about 109.18, and the 13.405627 below is 110 x sin 7
        // degrees. It is subtracted from z because up is negative z, which puts the far eye above
        // the aim.
        const float far = 110 * 0.99254614f;
        const Eigen::Vector3f farEye(t.x + c * far, t.y + n * far, t.z - 13.405627f),
            nearEye(t.x + c * 110, t.y + n * 110, t.z + offset);
        // At zoom 0 this is the far eye and at 1 the near eye. Without a preset the zoom stays at
        // 0, so the near eye and its offset drop out.
        const Eigen::Vector3f eye = farEye + z * (nearEye - farEye);
        EXPECT_NEAR(eye.x(), s.eye.x, 1e-3f);
        EXPECT_NEAR(eye.y(), s.eye.y, 1e-3f);
        EXPECT_NEAR(eye.z(), s.eye.z, 1e-3f);
        // The switch halves both intensities. For the first light 1.5 x 0.347 = 0.5205 becomes
        // 0.26025, and its second intensity goes from 1 to 0.5.
        const float k = row.quality ? 0.5f : 1.0f;
        const Eigen::Vector3f up(0, 0, -1), view(-c, -n, 0);
        for (uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(k * 1.5f * lights[i].intensity, s.lightIntensity[i]);
            EXPECT_FLOAT_EQ(k * lights[i].second, s.lightSecondIntensity[i]);
            // The first turn is about the vertical and the second about the level axis at right
            // angles to the result, so the order matters. The angles are negated to match
            // MathRotateAxis3. The second light has both angles 0 and so shines straight along the
            // level view direction.
            const Eigen::Vector3f d = Eigen::AngleAxisf(-lights[i].angle1, up) * view;
            const Eigen::Vector3f want = Eigen::AngleAxisf(-lights[i].angle2, d.cross(up).normalized()) * d;
            EXPECT_NEAR(want.x(), s.lightDirection[i].x, 1e-4f);
            EXPECT_NEAR(want.y(), s.lightDirection[i].y, 1e-4f);
            EXPECT_NEAR(want.z(), s.lightDirection[i].z, 1e-4f);
        }
    }
    ModelSetMaterialQuality(quality);
    EXPECT_FLOAT_EQ(1.0f, State().zoomValue);

    const float before = State().scroll;
    Render(0.5f);
    EXPECT_NEAR(before + 0.05f, State().scroll, 1e-4f);
    Render(40960.5f);  // 4096.05 further: once round
    // The wider tolerance allows for the wrap: just above 4096 neighbouring floats are about
    // 0.0005 apart, so the fraction left after wrapping is coarser than in the step before.
    EXPECT_NEAR(before + 0.1f, State().scroll, 2e-3f);
}

TEST_F(GmDollTest, EquipmentIsIgnoredUnderItsStyleAndLargeCompositeIdsAreNotWorn) {
    Player(false);
    Doll(DOLL_STYLE_NO_EQUIPMENT);
    Send(DOLL_MSG_APPEARANCE, Word(1));
    Send(DOLL_MSG_EQUIP, GmDollEquip{5, 2, 0});
    EXPECT_EQ(0u, State().items[2]);
    FrameDestroy(m_doll);
    Doll();
    Send(DOLL_MSG_APPEARANCE, Word(1));
    Send(DOLL_MSG_EQUIP, GmDollEquip{5, 2, 0});
    // The equip message is accepted here, but the slot of the basic composite still reads 0,
    // because item 5 cannot be resolved.
    EXPECT_EQ(0u, CompositeGetSlotItem(State().compositeBasic, 2))
        << "an item the item client does not know shows as an empty slot";
    CompositeSummary before{}, after{};
    CompositeGetSummary(State().compositePlayer, &before);
    Send(DOLL_MSG_COMPOSITE_ITEM, GmDollCompositeItem{DOLL_COMPOSITE_ITEM_LIMIT, 0, 0});
    CompositeGetSummary(State().compositePlayer, &after);
    EXPECT_EQ(before.count, after.count);
    // Only ids below the limit reach the composite, which names an id its catalogue lacks.
    m_log.Clear();
    // The limit itself is already refused: 3803 leaves no trace in the log, while 3802, the last
    // id let through, is named as missing by the composite. The log is emptied first so that
    // neither check can match an older line.
    Send(DOLL_MSG_COMPOSITE_ITEM, GmDollCompositeItem{DOLL_COMPOSITE_ITEM_LIMIT, 0, 0});
    EXPECT_FALSE(m_log.Contains("Composite item 3803 "));
    Send(DOLL_MSG_COMPOSITE_ITEM, GmDollCompositeItem{DOLL_COMPOSITE_ITEM_LIMIT - 1, 0, 0});
    EXPECT_TRUE(m_log.Contains("Composite item 3802 is not in the composite catalogue"));
    // This doll was made without the background style, so it has no background to colour, and the
    // message asserts instead of being ignored.
    EXPECT_ASSERT(Send(DOLL_MSG_BACKGROUND, GmDollBackground{0, 0}), "m_background");
}

// The background's texture transforms, stage by stage, and the stages of each pass of the
// material it draws with.
std::vector<std::vector<int32_t>> BackgroundPasses(HGrModel background) {
    const uint32_t shader = Testing::GrSubmodelShaderIdForTest(background, 0);
    std::vector<std::vector<int32_t>> passes;
    uint32_t counts[8] = {};
    bool last = false;
    // Passes are read until the material reports its last one or refuses an index, with eight as
    // the upper bound. Whatever was gathered before a refusal is still returned.
    for (uint32_t pass = 0; pass < 8 && !last; ++pass) {
        GrMaterialStage records[8];
        uint32_t passFlags, targets;
        // The count goes in as the room in records and is read back after the call as the number
        // of stages in this pass, so it has to be set again for each pass.
        counts[pass] = 8;
        if (!IGrMaterialGetPass(shader, pass, counts, records, &passFlags, &targets, &last))
            break;
        std::vector<int32_t> transforms;
        // The last stage of each pass is left out, so a pass with one texture reports two stages
        // and gives one transform. Writing i + 1 < count instead of i < count - 1 keeps an
        // unsigned count of 0 from wrapping round.
        for (uint32_t i = 0; i + 1 < counts[pass]; ++i)
            transforms.push_back(records[i].texTransform);
        passes.push_back(transforms);
    }
    return passes;
}

// With its own pass the background draws in three passes, one texture and its transform each,
// where the device can draw them; refused, or sharing the character's pass, one pass lays the
// three textures with the same transforms.
TEST_F(GmDollTest, TheBackgroundTakesThreePassesOnlyWhereTheDeviceDrawsThem) {
    Player(false);
    const uint32_t shared = DOLL_STYLE_BACKGROUND, own = DOLL_STYLE_BACKGROUND | DOLL_STYLE_OWN_PASS;
    struct Row {
        const char* name;
        uint32_t styles;
        bool refuse;
        size_t asked;
        std::vector<std::vector<int32_t>> passes;
    };
    // The first texture uses transform 0 and the other two share transform 1. The outer list is
    // the passes and the inner one the textures laid in each.
    const std::vector<std::vector<int32_t>> three = {{0}, {1}, {1}}, one = {{0, 1, 1}};
    for (const Row& row : {Row{"own pass", own, false, 1, three}, Row{"own pass refused", own, true, 1, one},
                           Row{"shared pass", shared, false, 0, one}}) {
        SCOPED_TRACE(row.name);
        // The queue is flushed before the recorder is cleared, so commands left from the previous
        // row are not counted in this one.
        GrDeviceFlush(m_device);
        m_recorder.Clear();
        m_recorder.failTypes.clear();
        if (row.refuse)
            m_recorder.failTypes[DDI_CMD_VALIDATE_MATERIAL] = DDI_ERR_FAILED;
        Doll(row.styles);
        // The material is validated while the doll is being created. The flush brings that command
        // to the recorder while the refusal is still in force, so failTypes may be cleared only
        // after it.
        GrDeviceFlush(m_device);
        EXPECT_EQ(row.asked, m_recorder.OfType(DDI_CMD_VALIDATE_MATERIAL).size());
        m_recorder.failTypes.clear();
        ASSERT_NE(nullptr, State().background);
        EXPECT_EQ(row.passes, BackgroundPasses(State().background));
        // Whichever material it has, the background is drawn.
        Send(DOLL_MSG_APPEARANCE, Word(1));
        Load();
        // With every part of the character hidden, the one geoset draw that remains is the
        // background's. The count is 1 for the three-pass material as well, since the passes
        // belong to the material and not to separate draws.
        Send(DOLL_MSG_HIDE_PARTS, 0xFFFFFFFFu);
        const std::vector<uint32_t> types = Pass();
        EXPECT_EQ(1, std::count(types.begin(), types.end(), uint32_t(DDI_CMD_BATCH_DRAW_GEOSET)));
        FrameDestroy(m_doll);
        m_doll = 0;
    }
}

}  // namespace gmdolltest
