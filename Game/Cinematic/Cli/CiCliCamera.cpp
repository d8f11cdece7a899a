// The camera between the game view and a script: reading the game view's camera as an angle around
// its look-at point, and turning the script's angle back into a camera position.
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Game/Cinematic/Cli/CiCliInt.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>

bool CinematicCliGetGameCamera(CinematicAngle* outAngle, float* outFov, float outLookAt[3]) {
    // Infinity marks a value that nobody filled in. The view writes through the payload's pointers
    // during the broadcast, so the results can be read right after it.
    const float none = HUGE_VALF;
    float position[3] = {none, none, none};
    float lookAt[3] = {none, none, none};
    float fov = none;
    CinematicUiCamera payload = {position, lookAt, &fov};
    FrameBroadcastMsg(UI_MSG_CINEMATIC_GET_CAMERA, &payload, nullptr);
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(position[i]) || !std::isfinite(lookAt[i])) {
            LogMsg(LOG_ERROR, "Cinematic camera: no game view answered; the camera stays where it was");
            return false;
        }
    }
    const float d[3] = {position[0] - lookAt[0], position[1] - lookAt[1], position[2] - lookAt[2]};
    const float distance = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negated comparison so that NaN fails too; a zero distance has no direction and
    // would divide by zero below.
    if (!(distance > 0) || !std::isfinite(distance)) {
        LogMsg(LOG_ERROR,
               "Cinematic camera: the game camera sits on its look-at point; the camera stays where it was");
        return false;
    }
    // Rounding can push the ratio slightly past 1, where asinf gives NaN. An offset of (3, 0, -4)
    // has distance 5, sine 0.8, yaw 0 and pitch about 0.927.
    float pitchSine = -d[2] / distance;
    pitchSine = pitchSine < -1 ? -1 : pitchSine > 1 ? 1 : pitchSine;
    outAngle->distance = distance;
    outAngle->yaw = CinematicWrapAngle(atan2f(d[1], d[0]));
    outAngle->pitch = CinematicWrapAngle(asinf(pitchSine));
    outAngle->extra = 0;
    // The field of view is optional: a view that fills in both points but not this one leaves the
    // caller's value alone.
    if (std::isfinite(fov))
        *outFov = fov;
    memcpy(outLookAt, lookAt, sizeof(lookAt));
    return true;
}

// The inverse of CinematicCliGetGameCamera. On false the outputs are untouched. A field of view
// outside 30 to 135 degrees goes out as the default, although playback itself allows up to 180.
bool CinematicScriptGetCamera(CinematicScript* script, float outPosition[3], float outLookAt[3],
                              float* outFov, uint32_t* outFlags) {
    const CinematicAngle& angle = script->angle;
    if (!(angle.distance != 0) || !std::isfinite(angle.distance)) {
        // Logged once per script, because this runs on each frame.
        if (!script->distanceLogged) {
            script->distanceLogged = true;
            LogMsg(LOG_ERROR,
                   "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
                   "lookAtStart=(%g,%g,%g), flags=%x",
                   CinematicMissionId(), double(script->time), double(script->lookAt[0]),
                   double(script->lookAt[1]), double(script->lookAt[2]), double(angle.yaw),
                   double(angle.pitch), angle.extra, double(script->startLookAt[0]),
                   double(script->startLookAt[1]), double(script->startLookAt[2]), script->flags);
        }
        return false;
    }
    memcpy(outLookAt, script->lookAt, sizeof(script->lookAt));
    // The horizontal part of the distance: distance 5 and pitch 0.927 give 3 across, and 4 is
    // subtracted from z.
    const float across = cosf(angle.pitch) * angle.distance;
    outPosition[0] = script->lookAt[0] + cosf(angle.yaw) * across;
    outPosition[1] = script->lookAt[1] + sinf(angle.yaw) * across;
    outPosition[2] = script->lookAt[2] - angle.distance * sinf(angle.pitch) - script->heightOffset;
    *outFov =
        script->fov >= CINE_FOV_MIN && script->fov <= CINE_OUTPUT_FOV_MAX ? script->fov : CINE_DEFAULT_FOV;
    // Added with OR, so the caller has to clear the flags beforehand.
    if (script->flags & CINE_FLAG_MOVING)
        *outFlags |= 2;
    return true;
}
