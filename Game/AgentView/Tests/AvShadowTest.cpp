// Shadows over the recording back end and the map's recorded overlays: which shadows get the
// silhouettes and when, the cross-fades, the setting's changes, the distance fade and colour, the
// large models that stay blobs, and the device records of one silhouette pass.
#include "Engine/Gr/GrDdi.h"
#include "Game/AgentView/AvShadow.h"
#include "Game/AgentView/Tests/AvCharPlayWorld.h"
#include "Testing/GrRecorder.h"

#include <cmath>

namespace AvShadowTestLocal {

namespace {

// Runs the shadow code on a recording graphics device and a map world that logs its overlay calls,
// so tests can compare shadow state, overlay calls and device records. SetUp readies the device
// and the overlay target; a test then calls Start with a setting, makes models with Body and
// shadows with Make, and drives them through AvShadowUpdate, AvShadowRank and
// AvShadowFinishTransitions. Shadows from Make collect in one list, which Groups and UpdateAll
// walk in creation order and TearDown closes. In these tests group 0 is a silhouette and -1 a
// blob.
class AvShadow : public AvTest::AvCharPlayWorld {
protected:
    void SetUp() override {
        AvCharPlayWorld::SetUp();
        recorder.modes = {{64, 64, 32, 60}};
        device = GrDeviceCreate(recorder.InterfaceId(), 0, nullptr);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(GrDeviceSetMode(device, GR_MODE_HIDDEN));
        // The shadow caps are set by hand, so the tests do not hinge on what the recorder's device
        // reports; the next check reads them back.
        IGrDeviceSetMetric(GrDeviceGetCurrentId(), GR_MODE_HIDDEN, GR_METRIC_CAPS, AV_SHADOW_CAPS, false);
        ASSERT_TRUE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & AV_SHADOW_CAPS);
        // The layer needs its render target before Start runs AvShadowInit. The fixture closes
        // this handle itself in TearDown.
        overlayTexture = GrTextureCreateRenderTarget({128, 128}, true);
        layers.overlayLayerTexture = overlayTexture;
    }
    // The setting goes in before AvShadowInit, so the pool is built for it from the beginning.
    // `started` tells TearDown that a shutdown is owed, which is not so when SetUp fails before
    // the test body runs.
    void Start(uint32_t setting) {
        AvShadowSetSetting(setting);
        AvShadowInit();
        started = true;
    }
    // Order matters: shadows close before the shadow system shuts down, the setting returns to 0
    // for the next test, and the layer drops its texture pointer before the handle closes. The
    // device goes last, after the world, and may be null if its creation failed.
    void TearDown() override {
        for (HShadow s : shadows)
            AvShadowClose(s);
        if (started)
            AvShadowShutdown();
        AvShadowSetSetting(0);
        layers.overlayLayerTexture = nullptr;
        HandleCloseSafe(reinterpret_cast<HandleRec*>(overlayTexture));
        AvCharPlayWorld::TearDown();
        Testing::GrTransformResetForTest();
        if (device)
            HandleClose(reinterpret_cast<HandleRec*>(device));
    }
    // A model of the given cylinder radius (cylinder 0 and 1).
    HModel Body(float radius, const std::string& name = "body.mdl") {
        Testing::ModelFileWriter w = AvTest::CharModelWriter({{1}});
        // Both cylinders get the same radius, so it does not matter which one is measured. The
        // tests use 20 for a model that can take a silhouette and 150 for one that stays a blob.
        w.cylinders = {{0, radius, -60, 0}, {1, radius, -60, 0}};
        return Load(WriteModel(name, w));
    }
    // Creation alone can hand out a free silhouette, so the order of Make calls matters. A nonzero
    // `always` puts the shadow ahead of nearer ones.
    HShadow Make(HModel model, float x, uint32_t always = 0) {
        shadows.push_back(AvShadowCreate(model, Vec3{x, 0, 0}, always));
        return shadows.back();
    }
    static AvShadowState State(HShadow s) {
        AvShadowState state{};
        EXPECT_TRUE(AvShadowGetState(s, &state));
        return state;
    }
    static std::vector<int32_t> Groups(const std::vector<HShadow>& list) {
        std::vector<int32_t> out;
        for (HShadow s : list)
            out.push_back(State(s).group);
        return out;
    }
    // Advances the fades by `elapsed` seconds. It also passes x = i as the position, so the places
    // given to Make no longer apply afterwards; rank first if they matter.
    void UpdateAll(HModel model, float elapsed, float distance = 100) {
        for (size_t i = 0; i < shadows.size(); ++i) {
            uint32_t animated = 0;
            AvShadowUpdate(shadows[i], model, Vec3{float(i), 0, 0}, 0, elapsed, 1, distance, &animated);
        }
    }

    Testing::GrRecorder recorder;
    HGrDevice device = nullptr;
    HGrTexture overlayTexture = nullptr;
    std::vector<HShadow> shadows;
    bool started = false;
};

// Follows one swap from start to end. Shadow 2 at 100 displaces shadow 0 at 900, while shadow 1 at
// 500 stays a blob throughout, so exactly two transitions run.
TEST_F(AvShadow, TheNearestTakeTheSilhouettesThroughACrossFade) {
    Start(2);  // one silhouette
    HModel model = Body(20);
    // Created far to near: the farthest takes the only texture first.
    Make(model, 900);
    Make(model, 500);
    Make(model, 100);
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{0, -1, -1}));
    AvShadowRank(0);
    EXPECT_EQ(2u, AvShadowTransitionCount());
    // pendingGroup is the group a shadow takes once the fade-out ends; until then its current
    // group stands.
    EXPECT_EQ(State(shadows[2]).pendingGroup, 0);
    EXPECT_EQ(State(shadows[0]).pendingGroup, -1);
    AvShadowRank(0);  // nothing while the fade runs
    EXPECT_EQ(2u, AvShadowTransitionCount());
    // 0.25 s out ...
    UpdateAll(model, 0.125f);
    // After 0.125 s of a 0.25 s fade-out the swap is not due, so this call must change nothing.
    // The same call after the next 0.125 s performs it.
    AvShadowFinishTransitions();
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{0, -1, -1}));
    UpdateAll(model, 0.125f);
    AvShadowFinishTransitions();
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{-1, -1, 0}));
    EXPECT_EQ(0u, AvShadowTransitionCount());
    // ... and 0.25 s in.
    EXPECT_EQ(-4.0f, State(shadows[2]).fadeRate);
    // The fade falls by fadeRate times the elapsed time, so a rate of -4 raises it: 0.125 s gives
    // 0.5, another 0.125 s gives 1, and there the rate returns to 0.
    UpdateAll(model, 0.125f);
    EXPECT_EQ(0.5f, State(shadows[2]).fade);
    UpdateAll(model, 0.125f);
    EXPECT_EQ(1.0f, State(shadows[2]).fade);
    EXPECT_EQ(0.0f, State(shadows[2]).fadeRate);
}

// The second shadow takes the only silhouette from the nearer one during its own creation, with no
// AvShadowRank call.
TEST_F(AvShadow, TheFollowedAgentsShadowRanksFirstAtOnce) {
    Start(2);
    HModel model = Body(20);
    Make(model, 100);
    Make(model, 2000, 1);  // far, but always first: no fade
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(0u, AvShadowTransitionCount());
    EXPECT_EQ(1.0f, State(shadows[1]).fade);
}

// Size decides before the always flag does: at radius 150 neither shadow gets a silhouette, and
// ranking them starts no transition.
TEST_F(AvShadow, ALargeModelIsABlobForEverAndRanksNothing) {
    Start(3);
    HModel large = Body(150, "large.mdl");
    Make(large, 0, 1);  // an always shadow with no ranked one beside it
    Make(large, 50);
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(0u, State(shadows[0]).ranked);
    AvShadowRank(0);
    EXPECT_EQ(0u, AvShadowTransitionCount());
    // Blobs of 0.75 x the radius, at most 150, on layer parameter 10.
    const AvTest::Lines made = layers.CallsOf("MapOverlayCreate");
    ASSERT_EQ(2u, made.size());
    for (const std::string& call : made) {
        // 0.75 x 150 is 112.5, which must open the call's text; the next check wants "/10" as its
        // last three characters.
        EXPECT_EQ(0u, call.find("MapOverlayCreate 112.5 ")) << call;
        EXPECT_EQ(call.size() - 3, call.find("/10")) << call;
    }
}

// Radius 150 makes each shadow a blob. Under setting 3, 1250 is halfway between 1000 and 1500 and
// leaves half, while 1600 leaves nothing. Under setting 4 the same 250 units cost only a sixth,
// leaving 1250/1500.
TEST_F(AvShadow, ShadowsFadeBeyondAThousandUnitsAndTakeTheAmbientColour) {
    struct Case {
        uint32_t setting;
        float distance;
        float alpha;
    };
    const Case cases[] = {{3, 1250, 0.5f}, {4, 1250, 1250.0f / 1500.0f}, {3, 900, 1.0f}, {3, 1600, 0.0f}};
    EnvLightParams env{};
    MapGetEnvironmentParams(0, &env);
    // Luminance of the sunlight by the Rec. 709 weights, which puts blue at index 0, green at 1
    // and red at 2. Brighter sun lowers `dark`, dualIntensity raises it, and 0.75 caps it.
    const float l = (0.71516f * env.sunColor[1] + 0.212671f * env.sunColor[2] + 0.072169f * env.sunColor[0]) *
                    env.sunIntensity;
    const float dark = std::min(0.75f, 1.0f - l / 255.0f + env.dualIntensity);
    HModel model = Body(150);
    Start(3);
    for (const Case& c : cases) {
        AvShadowSetSetting(c.setting);
        const HShadow s = Make(model, 0);
        // Creating the shadow may log calls too, so the log is emptied to leave just those of the
        // update.
        layers.calls.clear();
        uint32_t animated = 0;
        AvShadowUpdate(s, model, Vec3{0, 0, 0}, 0, 0.1f, 1, c.distance, &animated);
        // Distance scales the colour channels and leaves the top byte at FF, so an alpha of 0
        // expects ff000000.
        uint32_t colour = 0xFF000000;
        for (uint32_t ch = 0; ch < 3; ++ch)
            colour |=
                uint32_t(std::lround(std::clamp((255.0f - dark * env.dualColor[ch]) * c.alpha, 0.0f, 255.0f)))
                << (8 * ch);
        const std::vector<std::string> colours = layers.CallsOf("MapOverlaySetColor");
        ASSERT_EQ(1u, colours.size()) << c.distance;
        char expected[64];
        std::snprintf(expected, sizeof expected, " %08x", colour);
        EXPECT_NE(std::string::npos, colours[0].find(expected)) << colours[0] << " " << c.distance;
    }
}

// Under setting 4 the three shadows share group 0. Setting 4 again leaves them alone; dropping to
// 1 moves each to -1 within the call, without a fade and with one MapOverlaySetLayer per shadow.
TEST_F(AvShadow, ChangingTheSettingRebuildsThePoolAndLowersSilhouettesAtOnce) {
    Start(4);
    HModel model = Body(20);
    for (int i = 0; i < 3; ++i)
        Make(model, 100.0f * float(i));
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{0, 0, 0}));
    AvShadowSetSetting(4);
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{0, 0, 0}));
    layers.calls.clear();
    AvShadowSetSetting(1);
    EXPECT_EQ(Groups(shadows), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(3u, layers.CallsOf("MapOverlaySetLayer").size());
    EXPECT_EQ(1u, AvShadowGetSetting());
    // Preference 0 mirrors the setting. A bad value is handled differently by each way in: the
    // preference keeps its old 1 when given 7, while AvShadowSetSetting asserts on 5.
    EXPECT_EQ(1u, AvPrefsGet(0));
    AvPrefsSet(0, 7);  // from a preference file: refused, logged
    EXPECT_EQ(1u, AvPrefsGet(0));
    EXPECT_ASSERT(AvShadowSetSetting(5), "No valid case for switch variable 'value'");
}

TEST_F(AvShadow, ASilhouettePassDrawsWhiteOnBlackInsideTheBorder) {
    Start(2);
    HModel model = Body(20);
    const HShadow s = Make(model, 0);
    ASSERT_EQ(0, State(s).group);
    recorder.Clear();
    uint32_t animated = 0;
    AvShadowUpdate(s, model, Vec3{0, 0, 0}, 0, 0.1f, 1, 100, &animated);
    // The flush comes before the records are read, so that commands still queued are counted.
    ASSERT_TRUE(GrDeviceFlush(nullptr));
    EXPECT_EQ(1u, animated);
    const std::vector<Testing::GrRecorded> fog = recorder.OfType(DDI_CMD_SET_FOG);
    ASSERT_GE(fog.size(), 1u);
    // The fog is opaque white. The floats after the colour are 1/1024 and 1 + 1/1024, both exact
    // in binary, so they can be compared for equality.
    EXPECT_EQ(0xFFFFFFFFu, fog[0].Word(8));
    EXPECT_EQ(1.0f / 1024.0f, fog[0].Float(12));
    EXPECT_EQ(1.0009765625f, fog[0].Float(16));
    const std::vector<Testing::GrRecorded> clear = recorder.OfType(DDI_CMD_CLEAR);
    ASSERT_GE(clear.size(), 1u);
    EXPECT_EQ(1u, clear[0].Word(8));
    EXPECT_EQ(0xFF000000u, clear[0].Word(12));
    const std::vector<Testing::GrRecorded> viewport = recorder.OfType(DDI_CMD_SET_VIEWPORT);
    ASSERT_GE(viewport.size(), 1u);
    // The border is 1.3/128 = 0.01015625 on each side, so the far edges lie at 1 - 0.01015625 =
    // 0.98984375.
    EXPECT_EQ((std::vector<float>{0.01015625f, 0.01015625f, 0.98984375f, 0.98984375f}),
              (std::vector<float>{viewport[0].Float(8), viewport[0].Float(12), viewport[0].Float(16),
                                  viewport[0].Float(20)}));
    // The limits are 40 and 85 degrees in radians, which bounds how far a shadow can stretch.
    const float sun = AvShadowSunElevation();
    EXPECT_GE(sun, 0.69813174f);
    EXPECT_LE(sun, 1.4835298f);
}

// A shadow lies on the ground its character stands on: on a raised plane (a bridge, an upper
// floor) the overlay goes to that plane, silhouette and blob alike.
TEST_F(AvShadow, EveryShadowLiesOnItsCharactersPlane) {
    Start(2);
    HModel small = Body(20);
    HModel large = Body(150, "large.mdl");
    const HShadow silhouette = Make(small, 0);
    const HShadow blob = Make(large, 0);
    ASSERT_EQ(0, State(silhouette).group);
    ASSERT_EQ(-1, State(blob).group);
    struct Case {
        HShadow shadow;
        HModel model;
        uint32_t plane;
    };
    // The silhouette goes to plane 3 and later back to plane 0, so a plane kept from an earlier
    // update would show up.
    for (const Case& c : {Case{silhouette, small, 3}, Case{blob, large, 3}, Case{silhouette, small, 0}}) {
        ASSERT_NE(nullptr, State(c.shadow).overlay);
        layers.calls.clear();
        uint32_t animated = 0;
        AvShadowUpdate(c.shadow, c.model, Vec3{40, 60, 0}, c.plane, 0.1f, 1, 100, &animated);
        const AvTest::Lines updates = layers.CallsOf("MapOverlayUpdate");
        ASSERT_EQ(1u, updates.size());
        const std::string where = "40,60," + std::to_string(c.plane) + ",0 dir";
        EXPECT_NE(std::string::npos, updates[0].find(where)) << updates[0];
    }
}

// A character that dies keeps its own shadow while it falls; once the death has played the shadow
// fades out over a second on the character's clock, half gone after half a second, and is then
// closed.
TEST_F(AvShadow, ADeadCharactersShadowFadesOutOverASecondThenCloses) {
    Start(2);
    // The current hooks are fetched first and handed to the shadow module before being installed,
    // so the world's other hooks stay in place.
    IAgentView::AvCharHooks h = IAgentView::AvCharGetHooks();
    AvShadowSetCharHooks(&h);
    IAgentView::AvCharSetHooks(&h);
    hooks.shadowSetting = 2;
    AvSetCamera(Vec3{0, -100, 0}, Vec3{0, 0, 0});
    AvTest::CTestChar* view = CharWithModel(1, Body(20));
    // The player's own character: no bar is drawn beside the shadow.
    view->m_charFlags |= IAgentView::CHAR_FLAG_OWN;
    TArray<HGrModel> list;
    view->Render(0, 0.25f, &list);
    ASSERT_NE(view->m_shadow, nullptr);
    const HShadow shadow = static_cast<HShadow>(view->m_shadow);
    EXPECT_EQ(State(shadow).fade, 1.0f);
    EXPECT_EQ(State(shadow).fadeRate, 0.0f);
    // These steps play the death to its end. The same shadow must survive them, with only its rate
    // changed to 1, a full fade per second.
    view->SetStatus(CHAR_STATUS_DEAD);
    view->ProcessEffects();
    view->RunScheduler();
    view->PlayFollowUp(62);
    ASSERT_EQ(view->m_shadow, shadow);
    EXPECT_EQ(State(shadow).fadeRate, 1.0f);
    // Each render takes 0.25 off the fade. The fourth reaches 0, closes the shadow and clears
    // m_shadow. This shadow did not come from Make, so TearDown does not close it.
    for (const float fade : {0.75f, 0.5f, 0.25f}) {
        view->Render(0, 0.25f, &list);
        ASSERT_EQ(view->m_shadow, shadow);
        EXPECT_FLOAT_EQ(State(shadow).fade, fade);
    }
    view->Render(0, 0.25f, &list);
    EXPECT_EQ(view->m_shadow, nullptr);
    // m_shadow is null again, as before the first render, yet a dead character must not get a new
    // shadow.
    view->Render(0, 0.25f, &list);
    EXPECT_EQ(view->m_shadow, nullptr) << "a dead character casts none";
}

}  // namespace

}  // namespace AvShadowTestLocal
