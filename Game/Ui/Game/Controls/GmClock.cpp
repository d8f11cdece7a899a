/*
 * Turns the elapsed part of a timed wait into a triangle fan in a dynaset and puts a model over
 * it. Starting, advancing, making a model or moving the rectangle stores the new values and then
 * rebuilds the whole fan, so time and geometry stay in step. The clock reads no timer: the sweep
 * moves only when its caller advances it.
 */
#include "Game/Ui/Game/Controls/GmClock.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float CLOCK_PI = 3.14159265358979323846f;

// One stretch of the sweep: angles from the previous entry's limit up to this one meet the rim on
// side, and sign is the tangent at the corner that ends it. Entries must stay in rising order,
// since the search takes the first limit above the angle.
struct ClockCorner {
    float limit;
    float sign;
    uint32_t side;
};

// The fan's corners clockwise from the top middle; the last entry closes it at the top middle.
const ClockCorner s_clockCorners[5] = {
    {CLOCK_PI / 4.0f, 1.0f, 3},         {3.0f * CLOCK_PI / 4.0f, -1.0f, 2}, {5.0f * CLOCK_PI / 4.0f, 1.0f, 1},
    {7.0f * CLOCK_PI / 4.0f, -1.0f, 0}, {2.0f * CLOCK_PI, 0.0f, 3},
};

HGrMaterial s_clockMaterial = nullptr;

}  // namespace

uint32_t GmClock::s_count = 0;

// The slope is the tangent of the clockwise angle. Sides 0 and 2 divide by it, so it must not be 0
// there; the fan uses them only between the diagonals, where the tangent's size is about 1 or
// more. In a 10 by 10 square at the origin, side 2 with slope 1 gives the corner (10, 10).
void GmClockEdgePoint(const GmClockRect& rect, uint32_t side, float slope, float* x, float* y) {
    if (!(rect.x0 <= rect.x1 && rect.y0 <= rect.y1))
        AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
    const float w = (rect.x1 - rect.x0) * 0.5f;
    const float h = (rect.y1 - rect.y0) * 0.5f;
    const float cx = rect.x0 + w;
    const float cy = rect.y0 + h;
    switch (side) {
        case 0:
            *x = rect.x0;
            *y = cy - w / slope;
            break;
        case 1:
            *x = cx - h * slope;
            *y = rect.y0;
            break;
        case 2:
            *x = rect.x1;
            *y = cy + w / slope;
            break;
        case 3:
            *x = cx + h * slope;
            *y = rect.y1;
            break;
        default:
            AssertFailed("No valid case for switch variable 'side'", __FILE__, __LINE__);
    }
}

uint32_t GmClockBuildFan(const GmClockRect& rect, float elapsed, float total,
                         GmClockVertex out[GM_CLOCK_MAX_VERTICES]) {
    // With 3 of 12 seconds gone the angle is a quarter turn, entry 1 is the first limit above it,
    // and four triangles give 12 vertices. At 0 seconds all five are built, which fills out
    // exactly.
    const float angle = elapsed / total * 2.0f * CLOCK_PI;
    uint32_t first = 0;
    // A NaN angle (0 of 0) matches no limit and draws nothing, as a finished wait.
    while (first < 5 && !(s_clockCorners[first].limit > angle))
        ++first;
    if (first == 5)
        return 0;
    const float cx = (rect.x0 + rect.x1) * 0.5f;
    const float cy = (rect.y0 + rect.y1) * 0.5f;
    float px;
    float py;
    GmClockEdgePoint(rect, s_clockCorners[first].side, std::tan(angle), &px, &py);
    uint32_t count = 0;
    auto put = [&](float x, float y) { out[count++] = {x, y, 0.0f, 0xffffffffu, 0.5f, 0.5f}; };
    for (uint32_t i = first; i < 5; ++i) {
        float nx;
        float ny;
        GmClockEdgePoint(rect, s_clockCorners[i].side, s_clockCorners[i].sign, &nx, &ny);
        put(cx, cy);
        put(px, py);
        put(nx, ny);
        px = nx;
        py = ny;
    }
    return count;
}

GmClock::GmClock(float totalSeconds) : m_total(totalSeconds) {
    m_dynaset = GrDynasetCreate(GM_CLOCK_FVF, 0);
    // The old count is tested, so the first clock alive makes the material and the destructor of
    // the last one closes it.
    if (!s_count++)
        s_clockMaterial = GrMaterialCreateColorEx(GrColor(GM_CLOCK_COLOR), 0x20003e0, 0);
}

GmClock::~GmClock() {
    HandleClose(reinterpret_cast<HandleRec*>(m_dynaset));
    if (!s_count)
        AssertFailed("s_count", __FILE__, __LINE__);
    if (!--s_count) {
        HandleClose(reinterpret_cast<HandleRec*>(s_clockMaterial));
        s_clockMaterial = nullptr;
    }
}

void GmClock::Start(float elapsedSeconds, float totalSeconds) {
    if (!(elapsedSeconds <= totalSeconds))
        AssertFailed("elapsedSeconds <= seconds", __FILE__, __LINE__);
    m_elapsed = elapsedSeconds;
    m_total = totalSeconds;
    Rebuild();
}

bool GmClock::Advance(float seconds) {
    // Stops at the total: 9.5 of 10 seconds plus 1 gives 10, an empty fan and false.
    m_elapsed = std::fmin(m_total, m_elapsed + seconds);
    Rebuild();
    return m_elapsed < m_total;
}

HGrModel GmClock::MakeModel(const GmClockRect& rect) {
    m_rect = rect;
    Rebuild();
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(m_dynaset);
    const HGrModel model = GrModelCreate(1, &geometry, &s_clockMaterial, nullptr, nullptr);
    // The vertices already hold the rectangle's coordinates, so the model's transform is set under
    // an identity world matrix; the pop restores the caller's.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetRenderGroup(model, 6);
    return model;
}

void GmClock::SetRect(const GmClockRect& rect) {
    m_rect = rect;
    Rebuild();
}

void GmClock::Rebuild() {
    GmClockVertex fan[GM_CLOCK_MAX_VERTICES];
    m_vertexCount = GmClockBuildFan(m_rect, m_elapsed, m_total, fan);
    // A finished wait empties the dynaset, so that the last fan is not drawn on.
    void* vertices = GrDynasetLockVertices(m_dynaset, m_vertexCount);
    if (m_vertexCount)
        std::memcpy(vertices, fan, m_vertexCount * sizeof(GmClockVertex));
    GrDynasetUnlockVertices(m_dynaset, Vec3{m_rect.x0, m_rect.y0, 0.0f}, Vec3{m_rect.x1, m_rect.y1, 0.0f});
}
