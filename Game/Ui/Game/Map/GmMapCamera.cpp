/*
 * Keeps the shared zoom and works out camera movement from plain numbers. The wheel and drag
 * functions return a change in zoom and store nothing; GmMapZoomSet is where the limits are
 * applied. GmMapFollow::Step compares with the previous call and runs down its hold, so it has to
 * be called every frame, during drags too.
 */
#include "Game/Ui/Game/Map/GmMapCamera.h"

#include "Game/Ui/Game/GmContext.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float WHEEL_UNITS = 240.0f;
constexpr float DRAG_ZOOM = 0.25f;
constexpr float MOVED_SQUARED = 0.0004f;
constexpr float HOLD = 1.0f;
constexpr float HOLD_OBSERVING = 6.0f;
constexpr float OBSERVER_MARGIN = 0.125f;

// Without a game interface context (tools, tests of the map alone) the zoom lives here.
float s_mapZoom = 1.0f;

float& ZoomValue() {
    return GmContextExists() ? GmContextGet()->mapZoom : s_mapZoom;
}

}  // namespace

float GmMapZoomGet() {
    return ZoomValue();
}

void GmMapZoomSet(float zoom) {
    // std::clamp would let a NaN through, since its comparisons are all false.
    if (!std::isnan(zoom))
        ZoomValue() = std::clamp(zoom, GM_MAP_ZOOM_MIN, GM_MAP_ZOOM_MAX);
}

float GmMapZoomFromWheel(float delta) {
    return delta / WHEEL_UNITS;
}

float GmMapZoomFromDrag(float dy) {
    return dy * DRAG_ZOOM;
}

// Half the visible size is the reach to either side: x = 1 at width 800 and zoom 2 lies 200 map
// pixels right of the centre. Frame y grows upwards, map y downwards, hence the minus.
Vec2 GmMapScreenToMap(const Vec2& p, float width, float height, float zoom, const Vec2& centre) {
    return {p.x * (width / zoom) * 0.5f + centre.x, -p.y * (height / zoom) * 0.5f + centre.y};
}

bool GmMapDropInside(const Rect& r, const Vec2& pos) {
    return r.x0 <= pos.x && pos.x < r.x1 && r.y0 <= pos.y && pos.y < r.y1;
}

bool GmMapFollow::Step(const Vec2& p, float elapsed, bool dragging, bool observing, const Vec2& c, float vw,
                       float vh) {
    const float dx = p.x - m_last.x, dy = p.y - m_last.y;
    const bool moved = dx * dx + dy * dy > MOVED_SQUARED;
    // Stored before the early return, so movement during a drag is not counted again afterwards.
    m_last = p;
    if (m_hold != 0)
        m_hold = std::max(0.0f, m_hold - elapsed);
    if (dragging) {
        // A player's drag starts the hold only if the point moved meanwhile; an observer's drag
        // renews it on every step.
        if (moved || observing)
            m_hold = observing ? HOLD_OBSERVING : HOLD;
        return false;
    }
    bool recentre;
    if (observing) {
        // The margin is an eighth of the shorter side: a 400 by 240 view leaves 30 on each edge.
        const float m = std::min(vw, vh) * OBSERVER_MARGIN;
        const bool inside = p.x > c.x - vw / 2 + m && p.x < c.x + vw / 2 - m && p.y > c.y - vh / 2 + m &&
                            p.y < c.y + vh / 2 - m;
        recentre = !inside;
    } else {
        recentre = moved;
    }
    return recentre && m_hold == 0;
}
