// The map window's camera rules that need no frame: the shared zoom and its limits, frame points to
// map pixels, where drops are taken, and when the camera glides back to the followed point.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Math.h"

#include <cstdint>

constexpr float GM_MAP_ZOOM_MIN = 1.0f;
constexpr float GM_MAP_ZOOM_MAX = 3.5f;
constexpr float GM_MAP_ZOOM_KEY_STEP = 0.5f;  // keys 313 (in) and 314 (out)
constexpr float GM_MAP_ZOOM_MISSION_IMAGE = 2.5f;

// The zoom every free-camera map window shares: screen pixels per map pixel, 1.0 at start, kept in
// the game interface context while there is one.
float GmMapZoomGet();
// Stores the value clamped to [1.0, 3.5]; a value that is not a number leaves the zoom as it was.
void GmMapZoomSet(float zoom);
// The wheel's delta (120 a notch) and the right-button drag's vertical pixels as zoom changes.
float GmMapZoomFromWheel(float delta);
float GmMapZoomFromDrag(float dy);

// A frame point in -1..1 across the frame to a map pixel around the camera's current centre.
Vec2 GmMapScreenToMap(const Vec2& point, float width, float height, float zoom, const Vec2& centre);
// Whether a game position lies on the current map (x0 <= x < x1, y0 <= y < y1).
bool GmMapDropInside(const Rect& mapBounds, const Vec2& pos);

// When the camera recentres on the followed point: after the point moved (more than 0.02 map
// pixels), not while the user drags, and only once the hold after a drag has run out; an observer's
// camera keeps still while the point stays inside the inner box.
class GmMapFollow {
public:
    explicit GmMapFollow(const Vec2& start) : m_last(start) {}
    // True when the camera should glide to p this frame; vw, vh the visible map size.
    bool Step(const Vec2& p, float elapsed, bool dragging, bool observing, const Vec2& centre, float vw,
              float vh);
    float Hold() const { return m_hold; }

private:
    Vec2 m_last;
    float m_hold = 0;
};
