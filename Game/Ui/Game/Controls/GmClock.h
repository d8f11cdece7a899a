// The clock sweep: a dark translucent fan over an icon from the current angle round to the full
// circle, clipped to the icon's rectangle, that shrinks as a timed wait runs out. Angles start at
// the middle of the top edge and run clockwise (x right, y up).
#pragma once

#include "Engine/Gr/GrModel.h"

#include <cstdint>

struct GmClockRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

// One fan vertex as the dynaset holds it: position, diffuse colour, one texture pair.
struct GmClockVertex {
    float x;
    float y;
    float z;
    uint32_t color;
    float u;
    float v;
};
static_assert(sizeof(GmClockVertex) == 24);

constexpr uint32_t GM_CLOCK_FVF = 265;  // position, diffuse, one texture pair
constexpr uint32_t GM_CLOCK_MAX_VERTICES = 15;
constexpr uint32_t GM_CLOCK_COLOR = 0xa0000000;

// The fan's triangles for a wait of total seconds of which elapsed have passed; returns the
// vertex count (3 per triangle, 0 once the wait is over).
uint32_t GmClockBuildFan(const GmClockRect& rect, float elapsed, float total,
                         GmClockVertex out[GM_CLOCK_MAX_VERTICES]);
// The rim point on one side (0 the x0 edge, 1 y0, 2 x1, 3 y1) for a slope.
void GmClockEdgePoint(const GmClockRect& rect, uint32_t side, float slope, float* x, float* y);

class GmClock {
public:
    explicit GmClock(float totalSeconds);
    ~GmClock();
    GmClock(const GmClock&) = delete;
    GmClock& operator=(const GmClock&) = delete;

    void Start(float elapsedSeconds, float totalSeconds);
    // True while the wait is not over; the elapsed time never passes the total.
    bool Advance(float seconds);
    // A new model over the dynaset with the shared material; the caller closes it.
    HGrModel MakeModel(const GmClockRect& rect);
    // Moves the fan to another rectangle (the models keep drawing the one dynaset).
    void SetRect(const GmClockRect& rect);

    float Elapsed() const { return m_elapsed; }
    float Total() const { return m_total; }
    uint32_t VertexCount() const { return m_vertexCount; }

    // Instances alive (they share one material).
    static uint32_t s_count;

private:
    void Rebuild();

    HGrDynaset m_dynaset = nullptr;
    float m_elapsed = 0.0f;
    GmClockRect m_rect{0.0f, 0.0f, 0.0f, 0.0f};
    float m_total;
    uint32_t m_vertexCount = 0;
};
