// Fireworks displays and the environment's lights on the recording graphics back end: the night
// setting and its exact restoration, launches, bursts, the one light carrier, and light zones.
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLayers.h"
#include "Testing/FakeClock.h"
#include "Testing/GrRecorder.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Runs fireworks displays through start, update, draw and stop on a recording DX9 device, and
// reads the display's particle rows, rockets, launch timers and light flag directly. Most tests
// share a fixture that builds a device and an environment, then checks at the end that names and
// launch objects are back at their starting counts. Tests pick a launch by setting the timers,
// then step time by fixed amounts so that a burst falls inside a known update. The last test swaps
// the light output for a recorder to see which zone is selected.
const Rect FIREWORKS_MAP_RECT = {-6144, -6144, 6144, 6144};
const char16_t* const ROWS[4] = {u"row0.tga", u"row1.tga", u"row2.tga", u"row3.tga"};
// Seconds on a launch timer, far beyond the time any test steps through, so a timer set to it does
// not run out.
constexpr float NEVER = 1e9f;

class EnvFireworksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An engine assertion arrives here as an exception; catching it turns it into a test
        // failure that names the expression and its place.
        try {
            SetUpDevice();
        } catch (const AssertionCaught& e) {
            FAIL() << e.expression << " at " << e.file << ":" << e.line;
        }
    }
    void SetUpDevice() {
        m_device = GrDeviceCreate(m_rec.InterfaceId(), 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(GrDeviceSetMode(m_device, GR_MODE_WINDOWED) && GrDeviceValidate(m_device));
        // Counted before the environment exists, so every name that the environment or a display
        // acquires must be released again by the end of the test.
        m_names = EnvNameTableSize();
        m_env = EnvCreate(FIREWORKS_MAP_RECT);
    }
    void TearDown() override {
        // Null when a test has destroyed the environment itself or set-up stopped early. The
        // counts below are read only after this, since a live environment may still hold names and
        // rockets.
        if (m_env)
            EnvDestroy(m_env);
        EXPECT_EQ(m_names, EnvNameTableSize());
        EXPECT_EQ(0u, EnvFireworksObjectCount());
        // Closed after the environment, whose models and lights belong to the device, and while
        // the recorder member behind it still exists.
        if (m_device)
            HandleClose(reinterpret_cast<HandleRec*>(m_device));
    }
    CFireworks* Start(uint32_t palette = 0) {
        EXPECT_EQ(1u, EnvFireworksStart(m_env, ROWS, u"night.tga", nullptr, palette));
        return m_env->fireworks;
    }
    // One launch of a kind on the next update, and none afterwards.
    void LaunchOnly(CFireworks* display, uint32_t kind) {
        // Parks every timer first, so that the single zero below is the only one to run out during
        // the 0.01 s step.
        for (float& t : display->launchTimer)
            t = NEVER;
        display->launchTimer[kind] = 0.0f;
        EnvFireworksUpdate(display, 0.01f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
        // Parks them again, overwriting whatever the update left in the timer that fired; later
        // updates in the test then launch nothing more.
        for (float& t : display->launchTimer)
            t = NEVER;
    }
    // Counts the flags on the particles themselves rather than trusting lightTaken, so two
    // carriers at once would show up as 2.
    static uint32_t Carriers(const CFireworks* display) {
        uint32_t n = 0;
        for (const TArray<FireworksParticle>& row : display->rows)
            for (const FireworksParticle& p : row)
                n += p.carriesLight;
        return n;
    }

    Testing::FakeClock m_clock;
    Testing::GrRecorder m_rec{GR_INTERFACE_DX9};
    HGrDevice m_device = nullptr;
    CEnvironment* m_env = nullptr;
    uint32_t m_names = 0;
};

TEST_F(EnvFireworksTest, StartSwitchesToNightAndStopRestoresTheGlobalRecordExactly) {
    EnvParams& g = m_env->envGlobal.params;
    g.skyTexture0 = EnvNameAcquire(u"base.tga");
    // Mixed case on purpose: the counts below ask for "clouds.tga" and must find this entry, as
    // name lookup ignores case.
    g.skyTexture1 = EnvNameAcquire(u"Clouds.tga");
    g.skyTexture2 = EnvNameAcquire(u"inner.tga");
    g.sunSpriteSize = 0.5f;
    const EnvParams before = g;
    const uint32_t cloudCount = EnvNameCount(u"clouds.tga");

    // Before the first update: the sky's placeholder is made on first need.
    ASSERT_NE(nullptr, Start());
    uint32_t bits;
    // Compares the bit pattern, which pins the value (about 0.8961) to its last bit.
    memcpy(&bits, &g.sunIntensity, 4);
    EXPECT_EQ(0x3f65666bu, bits);
    const uint8_t sun[3] = {0xff, 0x7f, 0x76}, dual[3] = {0x76, 0x74, 0x69}, black[3] = {0, 0, 0};
    EXPECT_EQ(0, memcmp(g.sunColor, sun, 3));
    EXPECT_EQ(0, memcmp(g.dualColor, dual, 3));
    EXPECT_EQ(0, memcmp(g.fogColor, black, 3));
    EXPECT_EQ(0.2f, g.dualIntensity);
    EXPECT_EQ(0.6f, g.ppIntensity);
    EXPECT_EQ(1.0f, g.hazeHeight);
    EXPECT_EQ(0.0f, g.sunSpriteSize);
    EXPECT_EQ(nullptr, g.skyTexture1);
    EXPECT_EQ(nullptr, g.skyTexture2);
    EXPECT_EQ(cloudCount, EnvNameCount(u"clouds.tga"));  // the saved copy holds it now
    ASSERT_EQ(1u, m_env->skyKey.Count());
    EXPECT_EQ(ENV_SELECT_REBUILD, m_env->skyKey[0]);
    ASSERT_EQ(1u, m_env->skyTextures.Count());
    EXPECT_EQ(1u, EnvNameCount(u"NIGHT.tga"));

    // A second start changes nothing.
    CFireworks* display = m_env->fireworks;
    // A start while a display runs returns 0 and ignores its arguments: the display keeps its
    // address and palette 0, not the 1 passed here.
    EXPECT_EQ(0u, EnvFireworksStart(m_env, ROWS, u"other.tga", nullptr, 1));
    EXPECT_EQ(display, m_env->fireworks);
    EXPECT_EQ(0u, display->palette);

    // Four seconds in steps of 0.1 with the display's own timers, so the stop below has to undo a
    // display that has really been running.
    for (uint32_t i = 0; i < 40; ++i)
        EnvUpdate(m_env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    MapModelList models;
    EnvAddRenderModels(m_env, Vec3{0, 0, 0}, &models);
    // The sky's dome (no sprite at night), then the display.
    ASSERT_EQ(2u, models.Count());
    EXPECT_EQ(m_env->skyDome, models[0]);
    EXPECT_EQ(display->model, models[1]);

    EnvFireworksStop(m_env);
    EXPECT_EQ(nullptr, m_env->fireworks);
    // A byte comparison also covers the texture handles: stop must put back the very same name
    // entries, not merely equal settings.
    EXPECT_EQ(0, memcmp(&before, &g, sizeof before));
    EXPECT_EQ(cloudCount, EnvNameCount(u"clouds.tga"));
    EXPECT_EQ(0u, EnvFireworksObjectCount());
    models.Clear();
    EnvAddRenderModels(m_env, Vec3{0, 0, 0}, &models);
    EXPECT_EQ(1u, models.Count());

    // Stopping again only invalidates the sky.
    m_env->skyKey.Clear();
    EnvFireworksStop(m_env);
    ASSERT_EQ(1u, m_env->skyKey.Count());
    EXPECT_EQ(ENV_SELECT_REBUILD, m_env->skyKey[0]);
    EXPECT_EQ(0, memcmp(&before, &g, sizeof before));
}

TEST_F(EnvFireworksTest, DestroyingTheEnvironmentStopsTheDisplayAndEmptiesTheNameTable) {
    m_env->envGlobal.params.skyTexture1 = EnvNameAcquire(u"layer.tga");
    Start();
    // Leaves one rocket in flight, so the destruction has to free a live launch object as well as
    // the display.
    LaunchOnly(m_env->fireworks, 2);
    EXPECT_EQ(1u, EnvFireworksObjectCount());
    EnvDestroy(m_env);
    // Keeps TearDown from destroying the environment a second time.
    m_env = nullptr;
    // Start moved this reference out of the global record into the saved copy, so a count of 0
    // shows that destruction released it from there.
    EXPECT_EQ(0u, EnvNameCount(u"layer.tga"));
}

TEST_F(EnvFireworksTest, ALoopingSoundIsAskedForAndClosedWithTheDisplay) {
    // No sound system runs here: the display asks and goes on without one.
    EXPECT_EQ(1u, EnvFireworksStart(m_env, ROWS, u"night.tga", u"fireworks.wav", 0));
    EnvUpdate(m_env, nullptr, 0.5f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    EnvFireworksStop(m_env);
    EXPECT_EQ(nullptr, m_env->fireworks);
}

TEST_F(EnvFireworksTest, AtMostNineteenLaunchObjectsLive) {
    CFireworks* display = Start();
    uint32_t most = 0;
    // Sixty steps of 1 ms make only 0.06 s, too short for a rocket to burst, so the count can only
    // climb until it meets the limit.
    for (uint32_t frame = 0; frame < 60; ++frame) {
        for (float& t : display->launchTimer)
            t = 0.0f;
        EnvFireworksUpdate(display, 0.001f, Vec3{0, 0, 0}, Vec3{1, 0, 0});
        most = std::max(most, EnvFireworksObjectCount());
        EXPECT_EQ(display->rockets.Count(), EnvFireworksObjectCount());
    }
    // The flash of each frame takes the last place while it lives, so rockets stop at 18.
    EXPECT_EQ(18u, most);
    EXPECT_EQ(18u, display->rockets.Count());
}

TEST_F(EnvFireworksTest, ASphereBurstMakesNinetyNineStarsAndOneLightParticle) {
    CFireworks* display = Start(1);
    LaunchOnly(display, 2);
    ASSERT_EQ(1u, display->rockets.Count());
    EnvFireworksUpdate(display, 0.89f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    EXPECT_EQ(0u, display->rows[1].Count());  // age 0.9: still climbing
    // The rocket's age passes from 0.9 (0.01 from the launch step plus 0.89) to 1.1, and the burst
    // falls in between.
    EnvFireworksUpdate(display, 0.2f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    ASSERT_EQ(100u, display->rows[1].Count());
    EXPECT_EQ(0u, display->rockets.Count());
    EXPECT_EQ(0u, display->rows[0].Count());
    EXPECT_LT(0u, display->rows[2].Count());  // the trail

    const TArray<FireworksParticle>& row = display->rows[1];
    // One colour is drawn per burst: the first star's must come from the palette, and the loop
    // below holds the other stars to it.
    const GrColor color = row[0].color;
    bool inPalette = false;
    for (GrColor c : {0xff21875au, 0xff07ffe6u, 0xff4cc83fu, 0xff298906u, 0xff2cb983u, 0xffa36990u})
        inPalette = inPalette || c == color;
    EXPECT_TRUE(inPalette);
    for (uint32_t i = 0; i < 99; ++i) {
        const Vec3& v = row[i].vel;
        EXPECT_NEAR(2000.0f, sqrtf(v.x * v.x + v.y * v.y + v.z * v.z), 0.5f);
        EXPECT_EQ(color, row[i].color);
        EXPECT_EQ(0u, row[i].carriesLight);
    }
    EXPECT_EQ(1u, row[99].carriesLight);
    EXPECT_EQ(0.0f, row[99].size0);
    EXPECT_EQ(1u, display->lightTaken);
    // The end point lies above the launch circle on the negative-y side.
    const Vec3& end = row[99].pos;
    // Distance in the ground plane only; height is checked separately below, where negative z is
    // up.
    EXPECT_NEAR(14036.0f, sqrtf(end.x * end.x + end.y * end.y), 1.0f);
    EXPECT_LE(end.y, 0.5f);
    EXPECT_LT(end.z, 0.0f);

    // Stars live two seconds; the light goes with its particle.
    EnvFireworksUpdate(display, 2.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    EXPECT_EQ(0u, display->rows[1].Count());
    EXPECT_EQ(0u, display->lightTaken);
}

TEST_F(EnvFireworksTest, ARingBurstSpreadsFiftyNineStarsPerpendicularToItsAxis) {
    CFireworks* display = Start();
    LaunchOnly(display, 1);
    // With the 0.01 s of the launch step the rocket is 1.01 s old, past its burst.
    EnvFireworksUpdate(display, 1.0f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    const TArray<FireworksParticle>& row = display->rows[0];
    ASSERT_EQ(61u, row.Count());  // the flash, 59 stars, the light particle
    EXPECT_EQ(0xffffffffu, row[0].color);
    EXPECT_EQ(0u, row[0].carriesLight);
    EXPECT_GE(row[0].fadeIn, 0.05f);
    EXPECT_LE(row[0].fadeIn, 0.15f);
    EXPECT_EQ(1u, row[60].carriesLight);
    // Every star velocity lies in one plane: find its normal from two of them.
    const Vec3 a = row[1].vel;
    // The ring draws one speed for the whole burst, so the first star's speed serves as the
    // reference for all the others.
    float speed = sqrtf(a.x * a.x + a.y * a.y + a.z * a.z);
    EXPECT_GE(speed, 1200.0f);
    EXPECT_LE(speed, 2500.0f);
    Vec3 n = {0, 0, 0};
    for (uint32_t i = 2; i < 60 && n.x * n.x + n.y * n.y + n.z * n.z < 0.1f; ++i) {
        const Vec3 b = row[i].vel;
        const Vec3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        const float len = sqrtf(c.x * c.x + c.y * c.y + c.z * c.z);
        // Two nearly parallel velocities give a short cross product with an unreliable direction.
        // The length is speed squared times the sine of the angle, so this accepts pairs more than
        // about 6 degrees from parallel; the unit normal then ends the loop.
        if (len > 0.1f * speed * speed)
            n = {c.x / len, c.y / len, c.z / len};
    }
    for (uint32_t i = 1; i < 60; ++i) {
        const Vec3& v = row[i].vel;
        // Dividing by the speed gives the sine of the angle out of the plane, so the tolerance is
        // the same for slow and fast rings.
        EXPECT_NEAR(0.0f, (v.x * n.x + v.y * n.y + v.z * n.z) / speed, 1e-3f) << i;
        EXPECT_NEAR(speed, sqrtf(v.x * v.x + v.y * v.y + v.z * v.z), 0.5f) << i;
    }
}

TEST_F(EnvFireworksTest, OneParticleAtATimeCarriesTheLight) {
    CFireworks* display = Start();
    LaunchOnly(display, 0);  // a flash asks for the light
    ASSERT_EQ(1u, display->rows[0].Count());
    EXPECT_EQ(1u, Carriers(display));
    LaunchOnly(display, 2);
    // The flash expires and the rocket bursts within this one update, so the test also fixes their
    // order: the light must be given up before the burst asks for it.
    EnvFireworksUpdate(display, 1.0f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    // The flash (life 0.6) is gone, so the sphere's light particle took the light.
    EXPECT_EQ(0u, display->rows[0].Count());
    EXPECT_EQ(1u, Carriers(display));
    EXPECT_EQ(1u, display->rows[1][display->rows[1].Count() - 1].carriesLight);
    LaunchOnly(display, 0);
    EXPECT_EQ(1u, Carriers(display));  // a new flash while the light is taken does not get it
}

TEST(EnvFireworksAlphaTest, TheAlphaRampRisesHoldsAndFalls) {
    struct Case {
        float fadeIn, hold, t, alpha;
    };
    // Times are fractions of a life. With fadeIn 0.1 and hold 0.3 the alpha rises until 0.1, stays
    // at 1 until 0.4 and falls to 0 at 1, so t = 0.7 gives (1 - 0.7) / (1 - 0.4) = 0.5.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f},  // no fade-in: opaque at birth
        {0.1f, 0.3f, 0.05f, 0.5f}, {0.1f, 0.3f, 0.2f, 1.0f}, {0.1f, 0.3f, 0.7f, 0.5f},
        {0.1f, 0.3f, 1.0f, 0.0f},  {0.1f, 0.0f, 0.1f, 1.0f},
    };
    for (const Case& c : cases) {
        FireworksParticle p{};
        p.fadeIn = c.fadeIn;
        p.hold = c.hold;
        EXPECT_NEAR(c.alpha, EnvFireworksAlpha(p, c.t), 1e-5f) << c.fadeIn << " " << c.hold << " " << c.t;
    }
}

TEST_F(EnvFireworksTest, AFlashRowDrawsThroughTheDevice) {
    CFireworks* display = Start();
    LaunchOnly(display, 0);
    const FireworksParticle p = display->rows[0][0];
    EXPECT_EQ(0.0f, p.age);  // made after the integration of its frame
    // Drops what set-up and launch recorded, leaving the recorder to the commands of this draw.
    m_rec.Clear();
    MapModelList models;
    EnvAddRenderModels(m_env, Vec3{0, 0, 0}, &models);
    GrModelSetFrustum(models.Count(), models.Ptr());
    GrDeviceRender(m_device, models.Count(), models.Ptr(), 0);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(0u, m_rec.malformedStreams);
}

// Installs itself as the light output for its own lifetime and logs each selection, with null
// standing for the default zone. The destructor must uninstall it, or the environment code would
// keep a dangling pointer.
struct ZoneRecorder : IEnvLightOutput {
    std::vector<HGrLightZone> selected;
    ZoneRecorder() { EnvSetLightOutput(this); }
    ~ZoneRecorder() override { EnvSetLightOutput(nullptr); }
    void SelectDefaultZone() override { selected.push_back(nullptr); }
    void SelectZone(HGrLightZone zone) override { selected.push_back(zone); }
};

TEST_F(EnvFireworksTest, LightZonesSelectTheDefaultTheCameraLightOrTheSunAlone) {
    ASSERT_NE(nullptr, m_env->zone0);
    ASSERT_NE(nullptr, m_env->zone1);
    ASSERT_NE(nullptr, m_env->sunLight);
    {
        ZoneRecorder zones;
        EnvSelectLightZone(m_env, 2);
        EnvSelectLightZone(m_env, 1);
        EnvSelectLightZone(m_env, 0);
        ASSERT_EQ(3u, zones.selected.size());
        // The numbers do not match the member names: 2 selects zone1, 1 selects zone0 and 0 the
        // default.
        EXPECT_EQ(m_env->zone1, zones.selected[0]);
        EXPECT_EQ(m_env->zone0, zones.selected[1]);
        EXPECT_EQ(nullptr, zones.selected[2]);
        EXPECT_ASSERT(EnvSelectLightZone(m_env, 3), "No valid case for switch variable 'zone'");
    }
    // The graphics core's own zones, through and back.
    EnvSelectLightZone(m_env, 2);
    // Ends on 0 so that the default zone is selected again before the rest of the test.
    EnvSelectLightZone(m_env, 0);
    // The sun turns with the blend's angle.
    m_env->envGlobal.params.sunAngle = 1.0f;
    // The direction comes from the blended parameters, so the new angle shows only after an
    // update: 1 radian gives x = 0.5403 and z = 0.8415.
    EnvUpdate(m_env, nullptr, 0.1f, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    Vec3 sun;
    EnvGetSunDirection(m_env, &sun);
    EXPECT_NEAR(cosf(1.0f), sun.x, 1e-6f);
    EXPECT_NEAR(sinf(1.0f), sun.z, 1e-6f);
}

}  // namespace
