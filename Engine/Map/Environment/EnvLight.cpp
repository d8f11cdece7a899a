// The environment's lights: the sun in the default light zone, a white light along the camera in
// zone 1 and the sun again, alone, in zone 2, with the zone the map's drawing selects.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Environment/EnvInt.h"

#include <cmath>
#include <cstring>

namespace {

// Takes the calls until EnvSetLightOutput puts another output in its place. Passing null there
// brings this one back, so EnvSelectLightZone can call through the pointer without a test.
IEnvLightOutput s_ownLightOutput;
IEnvLightOutput* s_lightOutput = &s_ownLightOutput;

constexpr float CAMERA_LIGHT_SCALE = 0.35f;
const GrLightColor WHITE = {0xff, 0xff, 0xff};

// Environment colours are stored blue, green, red.
GrLightColor Color(const uint8_t bgr[3]) {
    // Bytes {0x10, 0x20, 0x30} come out as red 0x30, green 0x20, blue 0x10.
    return GrLightColor{bgr[2], bgr[1], bgr[0]};
}

// Lights and zones both go through here. Null is passed over, so EnvLightDestroy also works on an
// environment that was set up without a device.
void LightClose(void* handle) {
    if (handle)
        HandleClose(static_cast<HandleRec*>(handle));
}

}  // namespace

void IEnvLightOutput::SelectDefaultZone() {
    HGrLightZone zone = GrLightZoneResetCurrent();
    LightClose(zone);
}
void IEnvLightOutput::SelectZone(HGrLightZone zone) {
    GrLightZoneSetCurrent(zone);
}
void EnvSetLightOutput(IEnvLightOutput* output) {
    s_lightOutput = output ? output : &s_ownLightOutput;
}

void EnvLightSetup(CEnvironment* env, const Rect& mapRect, const EnvParams& g) {
    // Set before the device test, so the direction is there even when no light is made. Angle 0
    // gives (1, 0, 0) and a quarter turn gives (0, 0, 1).
    env->sunDir = {cosf(g.sunAngle), 0.0f, sinf(g.sunAngle)};
    // Lights are device state of the interactive thread: a map loaded without a device (tools,
    // conversions) has nothing to light.
    if (!GrDeviceIsCreated())
        return;
    env->sunLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, Color(g.sunColor), g.sunIntensity);
    GrLightSetDirection(env->sunLight, env->sunDir, false);
    GrLightSetDualColor(env->sunLight, Color(g.dualColor), g.dualIntensity);
    env->zone0 = GrLightZoneCreate(0);
    // The camera light gets no direction here, since the view is not known yet; EnvLightUpdate
    // sets it. A sun intensity of 2 gives this light 0.7.
    env->zoneLight0 =
        GrLightCreateInZone(env->zone0, GR_LIGHT_DIRECTIONAL, WHITE, g.sunIntensity * CAMERA_LIGHT_SCALE);
    // The field numbers are one below the selector's: zone0 answers to selection 1 and zone1 to
    // selection 2.
    env->zone1 = GrLightZoneCreate(GR_LIGHT_ZONE_ALONE);
    env->zoneLight1 =
        GrLightCreateInZone(env->zone1, GR_LIGHT_DIRECTIONAL, Color(g.sunColor), g.sunIntensity);
    GrLightSetDirection(env->zoneLight1, env->sunDir, false);
    GrLightSetDualColor(env->zoneLight1, Color(g.dualColor), g.dualIntensity);
    GrLightZoneSetPartition(nullptr, GrRect{mapRect.x0, mapRect.y0, mapRect.x1, mapRect.y1}, 32);
}

void EnvLightUpdate(CEnvironment* env, const Vec3& v, const EnvParams& o, const EnvParams& n) {
    env->sunDir = {cosf(n.sunAngle), 0.0f, sinf(n.sunAngle)};
    if (!env->sunLight)
        return;
    // Colour and intensity go to the device in one call, so a change in either sends both. The
    // camera light stays white but follows the sun's intensity, so it belongs in this group.
    if (memcmp(o.sunColor, n.sunColor, 3) || o.sunIntensity != n.sunIntensity) {
        GrLightSetColor(env->sunLight, Color(n.sunColor), n.sunIntensity);
        GrLightSetColor(env->zoneLight1, Color(n.sunColor), n.sunIntensity);
        GrLightSetColor(env->zoneLight0, WHITE, n.sunIntensity * CAMERA_LIGHT_SCALE);
    }
    if (memcmp(o.dualColor, n.dualColor, 3) || o.dualIntensity != n.dualIntensity) {
        GrLightSetDualColor(env->sunLight, Color(n.dualColor), n.dualIntensity);
        GrLightSetDualColor(env->zoneLight1, Color(n.dualColor), n.dualIntensity);
    }
    if (o.sunAngle != n.sunAngle) {
        GrLightSetDirection(env->sunLight, env->sunDir, false);
        GrLightSetDirection(env->zoneLight1, env->sunDir, false);
    }
    // The camera light: the reversed view turned by 60 degrees about the horizontal axis across
    // the view, so it falls on what the camera sees from above.
    Vec3 axis = {0, 0, 0};
    // The axis is the horizontal part of the view turned by a right angle. A view straight up or
    // down has no such part, and the test keeps it from dividing by zero.
    const float len = sqrtf(v.y * v.y + v.x * v.x);
    if (len > 0.0f)
        axis = {v.y / len, -v.x / len, 0.0f};
    const Vec3 d = {-v.x, -v.y, -v.z};
    const float angle = 3.14159265358979f / 3.0f;
    const float c = cosf(angle), s = sinf(angle);
    const float dot = axis.x * d.x + axis.y * d.y + axis.z * d.z;
    const Vec3 cross = {axis.y * d.z - axis.z * d.y, axis.z * d.x - axis.x * d.z,
                        axis.x * d.y - axis.y * d.x};
    // Rodrigues' rotation of d about the axis. The view (1, 0, 0) gives axis (0, -1, 0) and r =
    // (-0.5, 0, -0.866). This runs on each update with lights, because the view can move while the
    // parameters stay the same.
    const Vec3 r = {d.x * c + cross.x * s + axis.x * dot * (1.0f - c),
                    d.y * c + cross.y * s + axis.y * dot * (1.0f - c),
                    d.z * c + cross.z * s + axis.z * dot * (1.0f - c)};
    GrLightSetDirection(env->zoneLight0, r, false);
}

void EnvLightDestroy(CEnvironment* env) {
    LightClose(env->sunLight);
    LightClose(env->zone0);
    LightClose(env->zoneLight0);
    LightClose(env->zone1);
    LightClose(env->zoneLight1);
    // A null sunLight makes EnvLightUpdate return early, and null zones turn selections 1 and 2
    // into no-ops.
    env->sunLight = env->zoneLight0 = env->zoneLight1 = nullptr;
    env->zone0 = env->zone1 = nullptr;
}

void EnvSelectLightZone(CEnvironment* env, uint32_t zone) {
    switch (zone) {
        case 0:
            s_lightOutput->SelectDefaultZone();
            break;
        case 1:
            // With no zone made, the current selection is left as it was.
            if (env->zone0)
                s_lightOutput->SelectZone(env->zone0);
            break;
        case 2:
            if (env->zone1)
                s_lightOutput->SelectZone(env->zone1);
            break;
        default:
            AssertFailed("No valid case for switch variable 'zone'", __FILE__, __LINE__);
    }
}
