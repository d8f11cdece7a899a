// Input helpers the controls share: a wheel accumulator in whole notches, a press tracker that
// tells a drag or a hold, and a pan tracker for scrollable controls.
#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"

#include <algorithm>
#include <cmath>

namespace CtlUtilsDetail {

// Settings shared by all trackers. Until CtlUtilsSetPressParams is called the hold time and drag
// distance are 0, so the first move after a press already counts as a drag.
float s_holdTime = 0;
// Kept squared so that CtlPressMove needs no square root.
float s_dragDistanceSq = 0;
CtlPanSettings s_pan = {};
bool s_panSet = false;
uint32_t s_pixelWidth = 0;
uint32_t s_pixelHeight = 0;
float s_dpiX = 0;
float s_dpiY = 0;

}  // namespace CtlUtilsDetail

// The sign of the notch is dropped because CtlWheelAdd steps by it in both directions.
void CtlWheelInit(CtlWheel* wheel, float notch, uint32_t flags) {
    wheel->sum = 0;
    wheel->notch = std::fabs(notch);
    wheel->flags = flags;
}

// Returns whole notches and keeps the rest for later calls. With a notch of 120, adding 50 returns
// 0; adding 100 more makes 150, which returns 120 and leaves 30. With the reset flag, a following
// -20 then starts from 0 and leaves -20 instead of 10.
float CtlWheelAdd(CtlWheel* wheel, float delta) {
    if (delta == 0)
        return 0;
    if ((wheel->flags & CTL_WHEEL_RESET_ON_REVERSE) && wheel->sum != 0 && ((delta < 0) != (wheel->sum < 0)))
        wheel->sum = 0;
    wheel->sum += delta;
    float result = 0;
    // A notch of 0 would keep the loops below from ending.
    if (wheel->notch <= 0)
        return 0;
    while (wheel->sum >= wheel->notch) {
        wheel->sum -= wheel->notch;
        result += wheel->notch;
    }
    while (wheel->sum <= -wheel->notch) {
        wheel->sum += wheel->notch;
        result -= wheel->notch;
    }
    return result;
}

// State 1 means pressed and undecided, 2 that a drag or hold was reported, 0 that nothing is
// tracked.
void CtlPressBegin(CtlPress* press, uintptr_t owner, const Vec2& point) {
    press->owner = owner;
    press->startX = press->lastX = point.x;
    press->startY = press->lastY = point.y;
    press->heldTime = 0;
    press->state = 1;
}

// Returns true once per press, on the move that reaches the drag distance. With a distance of 4,
// an offset of (3, 2) gives 13, below 16, and (3, 3) gives 18 and starts the drag. The last point
// is updated in any state.
bool CtlPressMove(CtlPress* press, const Vec2& point) {
    press->lastX = point.x;
    press->lastY = point.y;
    if (press->state != 1)
        return false;
    const float dx = point.x - press->startX;
    const float dy = point.y - press->startY;
    if (dx * dx + dy * dy < CtlUtilsDetail::s_dragDistanceSq)
        return false;
    press->state = 2;
    return true;
}

// Shares state 2 with CtlPressMove, so whichever comes first wins: a press that became a drag no
// longer reports a hold, nor the other way round.
bool CtlPressHold(CtlPress* press, float seconds) {
    press->heldTime += seconds;
    if (press->state != 1 || press->heldTime < CtlUtilsDetail::s_holdTime)
        return false;
    press->state = 2;
    return true;
}

void CtlPressReset(CtlPress* press) {
    press->state = 0;
}

void CtlPanBegin(CtlPan* pan, const Vec2& point) {
    pan->state = 1;
    pan->startX = pan->lastX = point.x;
    pan->startY = pan->lastY = point.y;
    pan->deltaX = pan->deltaY = 0;
    pan->scaledDeltaX = pan->scaledDeltaY = 0;
}

// Updates the deltas on each call but returns true only on the move that starts the pan; later
// moves return false, and the caller reads the deltas.
bool CtlPanMove(CtlPan* pan, const CtlPanSettings& settings, const Vec2& point) {
    using namespace CtlUtilsDetail;
    pan->deltaX = point.x - pan->lastX;
    pan->deltaY = point.y - pan->lastY;
    pan->lastX = point.x;
    pan->lastY = point.y;
    pan->scaledDeltaX = pan->deltaX;
    pan->scaledDeltaY = pan->deltaY;
    if (pan->state != 1)
        return false;
    Vec2 test = {point.x - pan->startX, point.y - pan->startY};
    // The density test divides by the DPI, the size span and the slop: before the screen is known,
    // or with settings that leave no span or no slop, the plain movement decides.
    const bool density = settings.useDensity && s_dpiX > 0 && s_dpiY > 0 && s_pixelWidth && s_pixelHeight &&
                         settings.largeScreenSize != settings.smallScreenSize;
    if (density) {
        const float sx = float(s_pixelWidth) / s_dpiX;
        const float sy = float(s_pixelHeight) / s_dpiY;
        // The shorter side in inches, so turning the screen changes nothing. 1920 by 1080 at 96
        // DPI gives 20 by 11.25, so w is 11.25; with screen sizes 5 and 15, t is 0.625, and slops
        // of 1 and 3 blend to 2.25.
        const float w = std::min(sx, sy);
        const float t =
            std::clamp((w - settings.smallScreenSize) / (settings.largeScreenSize - settings.smallScreenSize),
                       0.0f, 1.0f);
        const float slop =
            settings.smallScreenSlop + (settings.largeScreenSlop - settings.smallScreenSlop) * t;
        // The movement in the frame system's screen scale (FramePixelsToUnits divides by it).
        const Vec2 unit = FramePixelsToUnits({1, 1});
        // If the scale can't be used, test keeps the plain movement and the pan can still start.
        if (slop > 0 && std::isfinite(unit.x) && std::isfinite(unit.y)) {
            auto scale = [&](float dx, float dy) {
                return Vec2{sx * dx * unit.x / slop, sy * dy * unit.y / slop};
            };
            test = scale(test.x, test.y);
            const Vec2 scaled = scale(pan->deltaX, pan->deltaY);
            pan->scaledDeltaX = scaled.x;
            pan->scaledDeltaY = scaled.y;
        }
    }
    if (settings.startDistance * settings.startDistance > test.x * test.x + test.y * test.y)
        return false;
    pan->state = 2;
    return true;
}

void CtlPanReset(CtlPan* pan) {
    pan->state = 0;
}

// Written as !(x >= 0) so that NaN fails the check as well as negative values.
void CtlUtilsSetPressParams(float holdTime, float dragDistance) {
    if (!(holdTime >= 0.0f))
        AssertFailed("holdTime >= 0.0f", __FILE__, __LINE__);
    if (!(dragDistance >= 0.0f))
        AssertFailed("dragDistance >= 0.0f", __FILE__, __LINE__);
    CtlUtilsDetail::s_holdTime = holdTime;
    CtlUtilsDetail::s_dragDistanceSq = dragDistance * dragDistance;
}

// CtlPanMove doesn't read these; callers fetch them with CtlUtilsGetPanParams and pass them in.
void CtlUtilsSetPanParams(const CtlPanSettings& settings) {
    CtlUtilsDetail::s_pan = settings;
    CtlUtilsDetail::s_panSet = true;
}

// Fills settings in either case; false means they are still the zeroed defaults.
bool CtlUtilsGetPanParams(CtlPanSettings* settings) {
    *settings = CtlUtilsDetail::s_pan;
    return CtlUtilsDetail::s_panSet;
}

// A zero in any of the four turns the density test in CtlPanMove off.
void CtlUtilsSetScreen(uint32_t pixelWidth, uint32_t pixelHeight, float dpiX, float dpiY) {
    CtlUtilsDetail::s_pixelWidth = pixelWidth;
    CtlUtilsDetail::s_pixelHeight = pixelHeight;
    CtlUtilsDetail::s_dpiX = dpiX;
    CtlUtilsDetail::s_dpiY = dpiY;
}
