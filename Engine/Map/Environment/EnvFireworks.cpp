// A fireworks display: flashes, rockets with trails that burst into rings or spheres of stars, a
// light carried by one particle at a time and a looping sound, while the global environment is
// switched to a night setting.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Sound/Sound.h"

#include <cmath>
#include <cstring>

namespace {

// Runs a particle display and swaps the global environment while it lasts. EnvFireworksStart
// builds the display and saves the global parameters; EnvFireworksStop frees the one and restores
// the other. In between, each EnvFireworksUpdate counts down the launch timers, ages and moves the
// particles, lets the launch objects add new ones, and then writes the particles as camera-facing
// quads. Launch objects never draw: they only put particles into the display's rows, and each row
// has its own dynaset and material in one model.
constexpr float FW_PI = 3.14159265358979f;
constexpr float SKY_RADIUS = 14036.0f;
constexpr uint32_t FVF = 265;  // position, colour, one texture coordinate
struct Vertex {
    Vec3 pos;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the layout of vertex format 265");

constexpr float FLASH_SIZE0 = 250.0f, FLASH_SIZE1 = 5000.0f, FLASH_LIFE = 0.6f;
constexpr float TRAIL_SIZE0 = 100.0f, TRAIL_SIZE1 = 2000.0f, TRAIL_LIFE = 2.0f;
constexpr float ROCKET_FLIGHT = 1.0f;
constexpr float TRAIL_RATE = 40.0f;
constexpr uint32_t SPHERE_COUNT = 100;
constexpr float STAR_LIFE = 2.0f;
constexpr float SPHERE_SIZE0 = 100.0f, SPHERE_SIZE1 = 1000.0f, SPHERE_SPEED = 2000.0f;
constexpr uint32_t RING_COUNT = 60;
constexpr float RING_SIZE0 = 100.0f, RING_SIZE1 = 500.0f, RING_SPEED_MIN = 1200.0f, RING_SPEED_MAX = 2500.0f;
constexpr float LIGHT_SCALE = 2.0f;

// Bounds of the launch delay for each kind, in the order flash, ring rocket, sphere rocket;
// EnvFireworksUpdate blends between them.
const float KIND_A[FIREWORKS_KINDS] = {5.0f, 3.0f, 3.0f};
const float KIND_B[FIREWORKS_KINDS] = {1.0f, 0.25f, 0.5f};

const GrColor PALETTES[2][6] = {
    {0xff10f7ffu, 0xff0096e9u, 0xff00d3ffu, 0xffee4500u, 0xffc82900u, 0xfff79e00u},
    {0xff21875au, 0xff07ffe6u, 0xff4cc83fu, 0xff298906u, 0xff2cb983u, 0xffa36990u},
};

const uint32_t ROW_OP[FIREWORKS_ROWS] = {4, 4, 7, 4};
const uint32_t ROW_SORT[FIREWORKS_ROWS] = {10, 10, 9, 10};

// Counts launch objects of all displays together, through the base class constructor and
// destructor, so the limit in EnvFireworksUpdate is shared between displays.
uint32_t s_fireworksObjects = 0;

void FwClose(void* handle) {
    if (handle)
        HandleClose(static_cast<HandleRec*>(handle));
}

GrLightColor LightColor(GrColor c) {
    return GrLightColor{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}

// The horizontal distance is always SKY_RADIUS; the elevation sets only the height, from about
// 2738 to 13349. Height is negative z, and the azimuth covers the half circle where y is not
// positive.
Vec3 RandomSkyPoint() {
    const float az = RandomFloatRange(-FW_PI, 0.0f);
    const float el = RandomFloatRange(FW_PI / 16.0f, 2.0f * FW_PI / 5.0f);
    return {SKY_RADIUS * cosf(az), SKY_RADIUS * sinf(az), -SKY_RADIUS * sinf(el)};
}

// A normalised random direction from three draws of the run-time generator.
Vec3 RandomDirection() {
    // Each draw of 0..32767 maps to -1..1. A vector shorter than 0.1 is replaced by (0, 0, -1)
    // before normalising, which avoids dividing by a length near zero.
    CRandom& r = EnvFireworksRandom();
    Vec3 d;
    d.x = float(r.Rand()) * 2.0f / 32767.0f - 1.0f;
    d.y = float(r.Rand()) * 2.0f / 32767.0f - 1.0f;
    d.z = float(r.Rand()) * 2.0f / 32767.0f - 1.0f;
    if (d.x * d.x + d.y * d.y + d.z * d.z < 0.01f)
        d = {0.0f, 0.0f, -1.0f};
    Vec3 n;
    MathNormalizeTo3(&n, d);
    return n;
}

GrColor PaletteColor(const CFireworks* display) {
    return PALETTES[display->palette ? 1 : 0][EnvFireworksRandom().Rand() % 6];
}

// The display has one light. The first particle that asks while it is free keeps it until it
// expires, when EnvFireworksUpdate clears lightTaken; later askers go without.
void AddParticle(CFireworks* display, uint32_t row, const FireworksParticle& particle, bool wantLight) {
    const uint32_t i = display->rows[row].Add(particle);
    display->rows[row][i].carriesLight = 0;
    if (wantLight && !display->lightTaken) {
        display->lightTaken = 1;
        display->rows[row][i].carriesLight = 1;
    }
}

FireworksParticle Particle(const Vec3& pos, float life, float size0, float size1, GrColor color, float fadeIn,
                           float hold) {
    // Zeroes age, velocity and acceleration, so a particle stands still unless the caller sets a
    // velocity.
    FireworksParticle p{};
    p.pos = pos;
    p.life = life;
    p.size0 = size0;
    p.size1 = size1;
    p.color = color;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

class CFireworksFlash : public CFireworksObject {
public:
    using CFireworksObject::CFireworksObject;
    // Lives for a single update: it adds its one particle and returns false, so the display
    // deletes it at once.
    bool Update(float) override {
        AddParticle(m_display, 0,
                    Particle(RandomSkyPoint(), FLASH_LIFE, FLASH_SIZE0, FLASH_SIZE1, 0xffffffffu, 0.1f, 0.0f),
                    true);
        return false;
    }
};

class CFireworksRocket : public CFireworksObject {
public:
    CFireworksRocket(CFireworks* display, bool sphere) : CFireworksObject(display), m_sphere(sphere) {
        m_end = RandomSkyPoint();
        // The start lies straight below the end at height 0, so the rocket flies vertically.
        m_start = {m_end.x, m_end.y, 0.0f};
    }
    bool Update(float dt) override {
        m_age += dt;
        const float t = m_age / ROCKET_FLIGHT < 1.0f ? m_age / ROCKET_FLIGHT : 1.0f;
        const Vec3 pos = {m_start.x + t * (m_end.x - m_start.x), m_start.y + t * (m_end.y - m_start.y),
                          m_start.z + t * (m_end.z - m_start.z)};
        m_trailTime += dt;
        // Adds at most one puff per update and restarts from zero, so the spacing depends on the
        // frame time: at 60 updates a second, 0.025 s is passed on every second update, giving 30
        // puffs a second.
        if (m_trailTime > ROCKET_FLIGHT / TRAIL_RATE) {
            m_trailTime = 0.0f;
            AddParticle(m_display, 2,
                        Particle(pos, TRAIL_LIFE, TRAIL_SIZE0, TRAIL_SIZE1, 0x30ffffffu, 0.1f, 0.4f), false);
        }
        if (m_age > ROCKET_FLIGHT) {
            if (m_sphere)
                BurstSphere();
            else
                BurstRing();
        }
        return ROCKET_FLIGHT > m_age;
    }

private:
    void BurstRing() {
        // One draw drives both the ring's speed and its flash size, so faster rings get bigger
        // flashes: 0.5 gives speed 1850 and an end size of 5750.
        const float r = RandomFloat();
        const float speed = RING_SPEED_MIN + r * (RING_SPEED_MAX - RING_SPEED_MIN);
        const Vec3 axis = RandomDirection();
        FireworksParticle flash = Particle(m_end, FLASH_LIFE, FLASH_SIZE0,
                                           0.8f * FLASH_SIZE1 + r * (1.5f * FLASH_SIZE1 - 0.8f * FLASH_SIZE1),
                                           0xffffffffu, 0.0f, 0.0f);
        flash.fadeIn = RandomFloatRange(0.05f, 0.15f);
        // Fade-in and hold add up to at most 0.75 here, which leaves EnvFireworksAlpha a falling
        // part to divide by.
        flash.hold = RandomFloatRange(0.0f, 0.6f);
        AddParticle(m_display, 0, flash, false);
        const GrColor c = PaletteColor(m_display);
        // Leaves one place of RING_COUNT for the light carrier added after the loop, so 59 stars
        // are visible.
        for (uint32_t i = 0; i + 1 < RING_COUNT; ++i) {
            Vec3 d = RandomDirection();
            float along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
            // A direction close to the axis has little left once flattened, so it is drawn again,
            // but only once.
            if (along >= 0.95f) {
                d = RandomDirection();
                along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
            }
            // Removes the part along the axis, which puts the star in the ring's plane. With axis
            // (0, 0, 1), the direction (0.6, 0, 0.8) becomes (0.6, 0, 0) and then (1, 0, 0); equal
            // speeds keep the stars on a growing circle.
            Vec3 flat = {d.x - axis.x * along, d.y - axis.y * along, d.z - axis.z * along};
            // A direction along the axis itself leaves nothing to spread: the star stays put.
            Vec3 v = {0, 0, 0};
            if (flat.x * flat.x + flat.y * flat.y + flat.z * flat.z > 0.0f)
                MathNormalizeTo3(&v, flat);
            FireworksParticle star = Particle(m_end, STAR_LIFE, RING_SIZE0, RING_SIZE1, c, 0.1f, 0.3f);
            star.vel = {v.x * speed, v.y * speed, v.z * speed};
            AddParticle(m_display, 0, star, false);
        }
        // Has size zero and is never seen; it stays at the burst point to carry the light in the
        // stars' colour, if the light is free.
        AddParticle(m_display, 0, Particle(m_end, STAR_LIFE, 0.0f, 0.0f, c, 0.1f, 0.3f), true);
    }
    void BurstSphere() {
        const GrColor c = PaletteColor(m_display);
        // Gives 99 stars of equal speed in row 1, then an invisible light carrier as in BurstRing.
        for (uint32_t i = 0; i + 1 < SPHERE_COUNT; ++i) {
            const Vec3 d = RandomDirection();
            FireworksParticle star = Particle(m_end, STAR_LIFE, SPHERE_SIZE0, SPHERE_SIZE1, c, 0.1f, 0.3f);
            star.vel = {d.x * SPHERE_SPEED, d.y * SPHERE_SPEED, d.z * SPHERE_SPEED};
            AddParticle(m_display, 1, star, false);
        }
        AddParticle(m_display, 1, Particle(m_end, STAR_LIFE, 0.0f, 0.0f, c, 0.1f, 0.3f), true);
    }

    bool m_sphere;
    Vec3 m_start = {0, 0, 0}, m_end = {0, 0, 0};
    float m_age = 0.0f, m_trailTime = 0.0f;
};

CFireworksObject* MakeLaunch(CFireworks* display, uint32_t kind) {
    if (kind == 0)
        return new CFireworksFlash(display);
    return new CFireworksRocket(display, kind == 2);
}

// Ownership ends up with the display: it keeps the model, dynasets, light and sound, while texture
// and material handles are closed here once they have been passed on.
CFireworks* DisplayCreate(const char16_t* const rowTextures[FIREWORKS_ROWS], const char16_t* sound,
                          uint32_t palette) {
    CFireworks* display = new CFireworks;
    display->palette = palette;
    display->flashLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, GrLightColor{0, 0, 0}, 0.0f);
    GrLightSetDirection(display->flashLight, Vec3{0, 0, 1}, false);
    HGrMaterial materials[FIREWORKS_ROWS];
    for (uint32_t row = 0; row < FIREWORKS_ROWS; ++row) {
        display->dynasets[row] = GrDynasetCreate(FVF, 0);
        HGrTexture texture = GrTextureCreateFromFile(rowTextures[row] ? rowTextures[row] : u"", 0);
        const uint32_t texFlags = 0x1e2;
        materials[row] =
            GrMaterialCreate(1, &texture, &ROW_OP[row], &texFlags, nullptr, nullptr, 448, ROW_SORT[row]);
        GrTextureClose(texture);
    }
    // The row number ties everything together: dynaset i is drawn with material i, and rows[i]
    // fills it.
    display->model = GrModelCreate(FIREWORKS_ROWS, reinterpret_cast<const HGrGeoset*>(display->dynasets),
                                   materials, nullptr, nullptr);
    for (HGrMaterial material : materials)
        FwClose(material);
    // The particle vertices are already in world coordinates, so the model's transform is set
    // under an identity matrix. Push and pop give the caller's matrix back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(display->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    if (sound)
        display->sound = SndPlay(sound, 1);
    return display;
}

void DisplayFree(CFireworks* display) {
    // Deleting the objects also lowers the shared count; otherwise a stopped display would go on
    // using up the launch limit.
    for (CFireworksObject* object : display->rockets)
        delete object;
    display->rockets.Destroy();
    FwClose(display->model);
    for (HGrDynaset dynaset : display->dynasets)
        FwClose(dynaset);
    FwClose(display->flashLight);
    if (display->sound) {
        SndStop(static_cast<HSound>(display->sound), 0);
        SndCloseHandle(static_cast<HSound>(display->sound));
    }
    delete display;
}

}  // namespace

CFireworksObject::CFireworksObject(CFireworks* display) : m_display(display) {
    ++s_fireworksObjects;
}
CFireworksObject::~CFireworksObject() {
    --s_fireworksObjects;
}

uint32_t EnvFireworksObjectCount() {
    return s_fireworksObjects;
}

CRandom& EnvFireworksRandom() {
    // Seeded with a constant and shared by all displays, so the sequence of draws is the same in
    // each run of the program.
    static CRandom s_rand(1);
    return s_rand;
}

// With fadeIn 0.1 and hold 0.3, t = 0.05 gives 0.5, t = 0.3 gives 1 and t = 0.7 gives 0.5. The sum
// of fadeIn and hold must stay below 1, or the last division has no range left.
float EnvFireworksAlpha(const FireworksParticle& p, float t) {
    if (p.fadeIn != 0.0f && t < p.fadeIn)
        return t / p.fadeIn;
    if (t < p.fadeIn + p.hold)
        return 1.0f;
    return 1.0f - (t - (p.fadeIn + p.hold)) / (1.0f - (p.fadeIn + p.hold));
}

void EnvFireworksUpdate(CFireworks* display, float dt, const Vec3&, const Vec3& view) {
    for (uint32_t kind = 0; kind < FIREWORKS_KINDS; ++kind) {
        display->launchTimer[kind] -= dt;
        // Timers start at zero, so the first update launches one of each kind. One update launches
        // at most one object per kind, however long dt is.
        if (display->launchTimer[kind] <= 0.0f) {
            const float r1 = RandomFloat();
            const float r2 = RandomFloat();
            // For kind 0, r1 = r2 = 0.5 gives 0.5 * (5 - 4 * 0.5) = 1.5 seconds.
            display->launchTimer[kind] = r2 * (KIND_A[kind] + (KIND_B[kind] - KIND_A[kind]) * r1);
            CFireworksObject* object = MakeLaunch(display, kind);
            // The new object has already counted itself: with 18 alive it is the 19th and stays,
            // with 19 alive it is the 20th and is deleted. The timer is reset either way.
            if (s_fireworksObjects < FIREWORKS_MAX_OBJECTS)
                display->rockets.Add(object);
            else
                delete object;
        }
    }

    Vec3 right = {0, 0, 0};
    // The right axis is horizontal and perpendicular to the view, and up is view x right: view (1,
    // 0, 0) gives right (0, -1, 0) and up (0, 0, -1). The view must have unit length, or the quads
    // are stretched. A vertical view leaves both axes zero.
    const Vec3 flat = {view.y, -view.x, 0.0f};
    if (flat.x * flat.x + flat.y * flat.y > 0.0f)
        MathNormalizeTo3(&right, flat);
    const Vec3 up = {view.y * right.z - view.z * right.y, view.z * right.x - view.x * right.z,
                     view.x * right.y - view.y * right.x};
    // Corners in order around the quad, with their texture corners.
    const float cornerR[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
    const float cornerU[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    const float cornerTu[4] = {0, 1, 1, 0};
    const float cornerTv[4] = {0, 0, 1, 1};

    Vec3 lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t row = FIREWORKS_ROWS; row--;) {
        TArray<FireworksParticle>& particles = display->rows[row];
        // Walks backwards because an expired particle is overwritten by the last one, which has
        // then already been advanced in this pass. The order within a row is not kept.
        for (uint32_t i = particles.Count(); i--;) {
            FireworksParticle& p = particles[i];
            p.age += dt;
            if (p.age > p.life) {
                // Darkens the light and frees it before the launch objects run, so a new flash or
                // burst can claim it in the same update.
                if (p.carriesLight) {
                    GrLightSetColor(display->flashLight, GrLightColor{0, 0, 0}, 0.0f);
                    display->lightTaken = 0;
                }
                particles[i] = particles[particles.Count() - 1];
                particles.SetCount(particles.Count() - 1);
                continue;
            }
            // The position must be advanced before the velocity, since the formula needs the
            // velocity from the start of the step.
            p.pos.x += dt * (p.vel.x + 0.5f * dt * p.acc.x);
            p.pos.y += dt * (p.vel.y + 0.5f * dt * p.acc.y);
            p.pos.z += dt * (p.vel.z + 0.5f * dt * p.acc.z);
            p.vel.x += dt * p.acc.x;
            p.vel.y += dt * p.acc.y;
            p.vel.z += dt * p.acc.z;
            lo = {fminf(lo.x, p.pos.x), fminf(lo.y, p.pos.y), fminf(lo.z, p.pos.z)};
            hi = {fmaxf(hi.x, p.pos.x), fmaxf(hi.y, p.pos.y), fmaxf(hi.z, p.pos.z)};
        }
    }
    // Without particles the limits are still infinite and inverted; the box becomes a point at the
    // origin.
    if (lo.x > hi.x)
        lo = hi = {0, 0, 0};
    display->boundsMin = lo;
    display->boundsMax = hi;

    // Runs after the integration, so particles added here are drawn this frame at age 0 and first
    // move in the next update. The index stays put after a deletion, because another object takes
    // that slot.
    for (uint32_t i = 0; i < display->rockets.Count();) {
        CFireworksObject* object = display->rockets[i];
        if (object->Update(dt)) {
            ++i;
            continue;
        }
        delete object;
        display->rockets.DeleteRange(i, 1);
    }

    for (uint32_t row = 0; row < FIREWORKS_ROWS; ++row) {
        const TArray<FireworksParticle>& particles = display->rows[row];
        const uint32_t n = particles.Count();
        Vertex* v = static_cast<Vertex*>(GrDynasetLockVertices(display->dynasets[row], 4 * n));
        uint16_t* index = GrDynasetLockIndices(display->dynasets[row], 6 * n);
        for (uint32_t i = 0; i < n; ++i) {
            const FireworksParticle& p = particles[i];
            float t = p.age / p.life;
            t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            const float size = p.size0 + t * (p.size1 - p.size0);
            float f = EnvFireworksAlpha(p, t);
            f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
            // Scales the colour's own alpha by the ramp in 255 steps: a trail puff with alpha 48
            // at f = 0.5 gets 48 * 127 / 255, cut to 23.
            const uint32_t alpha = uint32_t(float(p.color >> 24) * floorf(f * 255.0f) / 255.0f);
            const uint32_t color = (p.color & 0x00ffffffu) | alpha << 24;
            for (uint32_t c = 0; c < 4; ++c) {
                Vertex& out = v[4 * i + c];
                out.pos = {p.pos.x + size * (cornerR[c] * right.x + cornerU[c] * up.x),
                           p.pos.y + size * (cornerR[c] * right.y + cornerU[c] * up.y),
                           p.pos.z + size * (cornerR[c] * right.z + cornerU[c] * up.z)};
                out.color = color;
                out.u = cornerTu[c];
                out.v = cornerTv[c];
            }
            if (p.carriesLight) {
                // The directional light shines from the particle towards the world origin; a
                // particle exactly at the origin has no such direction and uses (0, 0, 1). Its
                // strength follows the alpha ramp, so light and stars fade together.
                Vec3 dir = {0, 0, 1};
                if (p.pos.x != 0.0f || p.pos.y != 0.0f || p.pos.z != 0.0f)
                    MathNormalizeTo3(&dir, Vec3{-p.pos.x, -p.pos.y, -p.pos.z});
                GrLightSetDirection(display->flashLight, dir, false);
                GrLightSetColor(display->flashLight, LightColor(p.color), LIGHT_SCALE * f);
            }
            // Indices have 16 bits, so a row can address 65536 / 4 = 16384 particles. The two
            // triangles share the edge between corners 1 and 3.
            const uint16_t k = uint16_t(4 * i);
            const uint16_t quad[6] = {
                k, uint16_t(k + 1), uint16_t(k + 3), uint16_t(k + 3), uint16_t(k + 1), uint16_t(k + 2)};
            memcpy(index + 6 * i, quad, sizeof quad);
        }
        GrDynasetUnlockVertices(display->dynasets[row], lo, hi);
        GrDynasetUnlockIndices(display->dynasets[row]);
    }
}

void EnvFireworksAddModel(CFireworks* display, MapModelList* models) {
    models->Add(display->model);
}

uint32_t EnvFireworksStart(CEnvironment* env, const char16_t* const rowTextures[4],
                           const char16_t* skyTexture, const char16_t* sound, uint32_t palette) {
    // A second start must not get through: it would save the night setting over the real one and
    // lose the running display.
    if (env->fireworks)
        return 0;
    env->fireworks = DisplayCreate(rowTextures, sound, palette);
    env->savedGlobal = env->envGlobal.params;
    // The saved copy takes its own name counts, so the releases below cannot drop a name that
    // EnvFireworksStop will put back.
    EnvParamsAcquireNames(&env->savedGlobal);

    EnvParams& g = env->envGlobal.params;
    const uint8_t dual[3] = {0x76, 0x74, 0x69};
    memcpy(g.dualColor, dual, 3);
    g.dualIntensity = 0.2f;
    const uint8_t sun[3] = {0xff, 0x7f, 0x76};
    memcpy(g.sunColor, sun, 3);
    // The intensity is given as a bit pattern and copied, so exactly these bits reach the float.
    const uint32_t sunIntensity = 0x3f65666bu;
    memcpy(&g.sunIntensity, &sunIntensity, 4);
    memset(g.fogColor, 0, 3);
    g.ppIntensity = 0.6f;
    g.hazeHeight = 1.0f;
    g.sunSpriteSize = 0.0f;
    EnvNameRelease(g.skyTexture1);
    g.skyTexture1 = nullptr;
    EnvNameRelease(g.skyTexture2);
    g.skyTexture2 = nullptr;

    EnvSkyInvalidate(env);
    // A result of 0 from here still leaves the display running and the night setting in place, so
    // EnvFireworksStop is needed to undo them.
    return EnvSkyAddTexture(env, skyTexture) ? 1 : 0;
}

void EnvFireworksStop(CEnvironment* env) {
    if (env->fireworks) {
        DisplayFree(env->fireworks);
        env->fireworks = nullptr;
        // Gives back the night setting's names first. The saved parameters then move over together
        // with their counts, which is why savedGlobal is cleared without a release.
        EnvParamsReleaseNames(&env->envGlobal.params);
        env->envGlobal.params = env->savedGlobal;
        env->savedGlobal = EnvParams{};
    }
    EnvSkyInvalidate(env);
}
