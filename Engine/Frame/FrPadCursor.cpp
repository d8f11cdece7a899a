// The gamepad cursor's motion rules: tuning, the stick's speed curve through the dead zone and
// acceleration, the flick detector, the choice of the flick target, the A button's double click
// and the right stick's scroll.
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrInt.h"

#include <algorithm>
#include <cmath>

namespace FrPadCursorDetail {

// Compared with a squared length, so the cutoff is a stick length of 0.01 after the dead zone.
constexpr float MIN_MAGNITUDE_SQ = 0.0001f;
constexpr float SMOOTHING_RATE = 55.0f;
constexpr float ACTIVE_MAGNITUDE = 0.01f;
// Fraction of the reference's extent along the flick by which a candidate may reach back over the
// reference and still count as lying ahead of it.
constexpr float OVERLAP_REJECT = 0.085f;
// Units of extra overlap that are worth one unit of distance when two candidates are compared.
constexpr float OVERLAP_WEIGHT = 10.0f;
constexpr uint32_t DOUBLE_CLICK_MS = 400;
constexpr float SCROLL_PER_MS = 1.2f;
constexpr uint32_t FLICK_DIR_COUNT = FRAME_FLICK_DIRS;

FramePadTuning s_tuning;

// Rescales what lies beyond the zone so the output starts at 0 on its edge instead of jumping, and
// still reaches 1 at full deflection. With a zone of 0.2, an input of -0.6 gives (0.6 - 0.2) /
// 0.8, so -0.5.
float DeadZone(float v, float zone) {
    const float size = std::fabs(v);
    if (size < zone)
        return 0.0f;
    return std::copysign((size - zone) / (1.0f - zone), v);
}

}  // namespace FrPadCursorDetail

const FramePadTuning& FramePadGetTuning() {
    return FrPadCursorDetail::s_tuning;
}

void FramePadResetTuning() {
    FrPadCursorDetail::s_tuning = FramePadTuning();
}

void FrameGamepadSetTiming(float maxSpeed, float accel) {
    if (!FrameGamepadIsEnabled())
        return;
    // Negative values become 0. A maxSpeed of 0 keeps the cursor still, and an accel of 0 makes
    // FramePadNextSpeed jump straight to its target.
    FrPadCursorDetail::s_tuning.maxSpeed = std::max(maxSpeed, 0.0f);
    FrPadCursorDetail::s_tuning.accel = std::max(accel, 0.0f);
}

void FrameGamepadSetSize(float deadZoneX, float deadZoneY) {
    if (!FrameGamepadIsEnabled())
        return;
    FrPadCursorDetail::s_tuning.deadZone = {deadZoneX, deadZoneY};
}

void FrameGamepadSetTuning(float flickThreshold, float flickMaxTime, float snapArea) {
    if (!FrameGamepadIsEnabled())
        return;
    FrPadCursorDetail::s_tuning.flickThreshold = std::max(flickThreshold, 0.0f);
    FrPadCursorDetail::s_tuning.flickMaxTime = std::max(flickMaxTime, 0.0f);
    FrPadCursorDetail::s_tuning.snapArea = snapArea;
}

// The speed grows with the cube of the stick's length, which leaves fine control near the centre:
// a length of 0.5 gives 0.125 of maxSpeed. The direction is a unit vector, or zero together with
// the speed when the stick is at rest, so it is written in both cases.
float FramePadStickSpeed(const Vec2& stick, Vec2* direction) {
    using namespace FrPadCursorDetail;
    const float vx = DeadZone(stick.x, s_tuning.deadZone.x);
    const float vy = DeadZone(stick.y, s_tuning.deadZone.y);
    const float m2 = vx * vx + vy * vy;
    const float m = m2 > MIN_MAGNITUDE_SQ ? std::sqrt(m2) : 0.0f;
    *direction = m > 0 ? Vec2{vx / m, vy / m} : Vec2{0, 0};
    return m * m2 * s_tuning.maxSpeed;
}

// Only speeding up is gradual; slowing down or stopping takes effect at once. The accel is per
// second while dtMs is in milliseconds, so an accel of 2 over 16 ms adds 0.032, never passing the
// target.
float FramePadNextSpeed(float current, float target, uint32_t dtMs) {
    using namespace FrPadCursorDetail;
    if (target <= 0)
        return 0.0f;
    if (current < target && s_tuning.accel > 0)
        return std::min(target, current + s_tuning.accel * float(dtMs) / 1000.0f);
    return target;
}

// Scales with the elapsed time so that scrolling does not depend on the frame rate: 16 ms gives
// 19.2.
float FramePadScrollFactor(uint32_t dtMs) {
    return float(dtMs) * FrPadCursorDetail::SCROLL_PER_MS;
}

// Follows one push of the stick from rest and back to rest, and reports a flick on the update in
// which it returns. The push must have crossed the threshold, lasted no longer than flickMaxTime
// and left the cursor on the frame where it began. Here dt is in seconds, unlike the millisecond
// arguments elsewhere.
bool CFramePadFlick::Update(float dt, const Vec2& stick, HFrame hover) {
    using namespace FrPadCursorDetail;
    const float size = std::sqrt(stick.x * stick.x + stick.y * stick.y);
    // The smoothed length closes part of the gap on each update. The cap at 1 stops long updates,
    // from about 18 ms on, from overshooting.
    m_smooth += (size - m_smooth) * std::min(dt * SMOOTHING_RATE, 1.0f);
    const bool beyond = m_smooth >= s_tuning.flickThreshold;
    const bool active = m_smooth >= ACTIVE_MAGNITUDE;
    switch (m_state) {
        case REST:
            if (active) {
                m_time = 0;
                m_frame = hover;
                m_state = MOVING;
            }
            return false;
        case MOVING:
            if (!active) {
                m_state = REST;
                // A push that ended over a different frame than it started on was a cursor
                // movement, so the caller is asked to consider snapping to the new frame.
                m_snapPending = hover && hover != m_frame;
                m_frame = 0;
                return false;
            }
            m_time += dt;
            if (beyond) {
                m_state = BEYOND;
                m_vector = stick;
            }
            return false;
        default:
            if (active) {
                m_time += dt;
                // Keeps the last stick position from beyond the threshold, because the stick is
                // near the centre and has no useful direction by the time the flick is reported.
                if (beyond)
                    m_vector = stick;
                return false;
            }
            m_state = REST;
            m_snapPending = hover && hover != m_frame;
            if (m_time > s_tuning.flickMaxTime)
                return false;
            // Starting over no frame also qualifies, since there was no frame to leave.
            const bool flick = !m_frame || m_frame == hover;
            m_frame = 0;
            return flick;
    }
}

// The longer axis decides and a tie goes to the horizontal one, so (0.7, 0.7) is a flick to the
// right.
uint32_t CFramePadFlick::Direction() const {
    if (std::fabs(m_vector.x) >= std::fabs(m_vector.y))
        return m_vector.x < 0 ? FRAME_FLICK_LEFT : FRAME_FLICK_RIGHT;
    return m_vector.y < 0 ? FRAME_FLICK_DOWN : FRAME_FLICK_UP;
}

// Returns the index of the best candidate, or -1 when none lies in the flick's direction. Rects
// have y growing upward, so y1 is the top edge.
int32_t FramePadChooseFlickTarget(uint32_t flickDir, const Rect& reference, const Rect& cursor,
                                  const FramePadCandidate* candidates, uint32_t count) {
    using namespace FrPadCursorDetail;
    ASSERT(flickDir < FLICK_DIR_COUNT);
    const uint32_t dir = flickDir;
    const bool horizontal = dir == FRAME_FLICK_LEFT || dir == FRAME_FLICK_RIGHT;
    int32_t best = -1;
    float bestDistance = 0, bestOverlap = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& r = candidates[i].rect;
        const float margin = candidates[i].margin;
        const bool containsRef =
            r.x0 <= reference.x0 && r.y0 <= reference.y0 && reference.x1 <= r.x1 && reference.y1 <= r.y1;
        // A frame around the reference is no neighbour of it, so it only stays in play when it
        // answers flicks itself.
        if (containsRef && !candidates[i].answersFlick)
            continue;
        const bool inside =
            reference.x0 < r.x0 && reference.y0 < r.y0 && r.x1 < reference.x1 && r.y1 < reference.y1;
        // For a candidate strictly inside the reference, no edge of the reference faces it from
        // outside, so the gap is measured from the cursor instead.
        const Rect& ref = inside ? cursor : reference;
        float gap = 0;
        switch (dir) {
            case FRAME_FLICK_LEFT:
                gap = ref.x0 - r.x1;
                break;
            case FRAME_FLICK_RIGHT:
                gap = r.x0 - ref.x1;
                break;
            case FRAME_FLICK_UP:
                gap = r.y0 - ref.y1;
                break;
            default:
                gap = ref.y0 - r.y1;
                break;
        }
        // The margin enlarges the candidate: it shortens the gap here and adds to the overlap
        // below.
        gap -= margin;
        const float along = horizontal ? ref.x1 - ref.x0 : ref.y1 - ref.y0;
        // Drops candidates behind or beside the reference. With a reference 100 wide, a gap of -8
        // passes and one of -9 does not.
        if (gap < 0 && -gap > OVERLAP_REJECT * along)
            continue;
        const float distance = std::max(gap, 0.0f);
        const float start = horizontal ? ref.y0 : ref.x0;
        const float end = horizontal ? ref.y1 : ref.x1;
        const float nearEnd = horizontal ? r.y0 : r.x0;
        const float farEnd = horizontal ? r.y1 : r.x1;
        const float interval = end - start;
        // Length shared with the reference across the flick's direction, capped at the reference's
        // own. A candidate without any is not in line with the flick.
        const float overlap = std::min(interval, margin + std::min(farEnd - start, end - nearEnd));
        if (!(interval > 0 && overlap / interval > 0))
            continue;
        // More overlap can outweigh a longer way. Against a best of distance 20 and overlap 30, a
        // candidate at 22 with overlap 60 wins, as 22 < 20 + 30 / 10. On a tie the earlier one
        // stays.
        if (best < 0 || distance < bestDistance + (overlap - bestOverlap) / OVERLAP_WEIGHT) {
            best = int32_t(i);
            bestDistance = distance;
            bestOverlap = overlap;
        }
    }
    return best;
}

// A double click uses up its pair, so presses at 0, 300 and 500 ms give single, double, single. A
// press that comes too late stays pending as the first of a new pair.
bool CFramePadClick::Press(uint32_t nowMs) {
    using namespace FrPadCursorDetail;
    bool doubleClick = false;
    if (!m_pending) {
        m_pending = true;
    } else if (nowMs - m_lastMs < DOUBLE_CLICK_MS) {
        doubleClick = true;
        m_pending = false;
    }
    m_lastMs = nowMs;
    return doubleClick;
}
