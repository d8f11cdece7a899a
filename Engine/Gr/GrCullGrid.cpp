// The ground footprint of the view frustum (z up) as spans of grid cells per row: the convex
// outline bounded by the 2-D lines of the frustum's silhouette edges seen from above.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTransformInt.h"

#include <algorithm>
#include <cmath>

namespace GrCullGridDetail {

constexpr uint32_t MAX_LINE_COUNT = 5;
constexpr float TOLERANCE = 0.1f;

// Plane A, plane B, edge points P and Q, test points q0, q1, r0, r1.
struct EdgeRow {
    uint8_t a, b, p, q, q0, q1, r0, r1;
};
constexpr EdgeRow EDGES[8] = {
    {0, 1, 0, 1, 4, 4, 2, 2}, {1, 2, 0, 2, 1, 1, 3, 3}, {2, 3, 0, 3, 2, 2, 4, 4}, {3, 0, 0, 4, 3, 3, 1, 1},
    {0, 4, 1, 4, 0, 0, 3, 2}, {1, 4, 2, 1, 0, 0, 4, 4}, {2, 4, 3, 2, 0, 0, 1, 4}, {3, 4, 4, 3, 0, 0, 2, 1},
};

float DistSq(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// A vertical plane's edge bounds the outline only when it is at least as long as the distances
// from its ends to the test points.
bool Longest(const float (*points)[3], const float* p, const float* q, uint32_t t0, uint32_t t1) {
    const float d = DistSq(p, q);
    return d >= DistSq(p, points[t0]) && d >= DistSq(q, points[t0]) && d >= DistSq(p, points[t1]) &&
           d >= DistSq(q, points[t1]);
}

void GrCullAddEdgeLine(const EdgeRow& edge, const float (*planes)[4], const float (*points)[3], Vec3* lines,
                       uint32_t* lineCount) {
    const float* p = points[edge.p];
    const float* q = points[edge.q];
    if (p[0] == q[0] && p[1] == q[1])
        return;
    const float a = planes[edge.a][2];
    const float b = planes[edge.b][2];
    if ((a < 0 && b < 0) || (a > 0 && b > 0))
        return;
    if (a == 0 && !Longest(points, p, q, edge.q0, edge.q1))
        return;
    if (b == 0 && !Longest(points, p, q, edge.r0, edge.r1))
        return;
    const float dx = q[0] - p[0], dy = q[1] - p[1];
    float k = dx * dx + dy * dy;
    MathFastInvSqrt(&k);
    Vec3 line{(p[1] - q[1]) * k, (q[0] - p[0]) * k, 0};
    line.z = -(line.x * p[0] + line.y * p[1]);
    if (line.x == 0)
        return;
    // Outwards: the side the two planes' horizontal normals point to.
    const float nx = planes[edge.a][0] + planes[edge.b][0];
    const float ny = planes[edge.a][1] + planes[edge.b][1];
    const bool planeSide = nx * dy - ny * dx > 0;
    const bool lineSide = line.x * dy - line.y * dx > 0;
    if (planeSide != lineSide)
        line = Vec3{-line.x, -line.y, -line.z};
    for (uint32_t i = 0; i < *lineCount; ++i)
        if (lines[i].x == line.x && lines[i].y == line.y && lines[i].z == line.z)
            return;
    ASSERT(*lineCount < MAX_LINE_COUNT);
    lines[(*lineCount)++] = line;
}

// An orthographic view is a box, not a pyramid: its near rectangle, the far one moved back to the
// near centre (point 0), widens the footprint as much as the far one. The outline seen from above
// is the 2-D convex hull of the eight corners; its edges bound the rows (at most eight lines).
constexpr uint32_t MAX_BOX_LINES = 8;

double Turn(const Vec2& o, const Vec2& a, const Vec2& b) {
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

uint32_t GrCullBoxLines(const float (*points)[3], float corners[8][2], Vec3* lines) {
    const float cx = (points[1][0] + points[2][0] + points[3][0] + points[4][0]) * 0.25f;
    const float cy = (points[1][1] + points[2][1] + points[3][1] + points[4][1]) * 0.25f;
    Vec2 p[8];
    for (uint32_t i = 0; i < 4; ++i) {
        p[i] = Vec2{points[i + 1][0], points[i + 1][1]};
        p[i + 4] = Vec2{points[i + 1][0] - (cx - points[0][0]), points[i + 1][1] - (cy - points[0][1])};
    }
    for (uint32_t i = 0; i < 8; ++i) {
        corners[i][0] = p[i].x;
        corners[i][1] = p[i].y;
    }
    // Monotone chain, counter-clockwise: the inside lies to the left of each edge.
    std::sort(p, p + 8, [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    Vec2 hull[16];
    uint32_t k = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        while (k >= 2 && Turn(hull[k - 2], hull[k - 1], p[i]) <= 0)
            --k;
        hull[k++] = p[i];
    }
    for (uint32_t i = 7, t = k + 1; i-- > 0;) {
        while (k >= t && Turn(hull[k - 2], hull[k - 1], p[i]) <= 0)
            --k;
        hull[k++] = p[i];
    }
    const uint32_t n = k > 1 ? k - 1 : k;
    uint32_t count = 0;
    for (uint32_t i = 0; i < n && count < MAX_BOX_LINES; ++i) {
        const Vec2& a = hull[i];
        const Vec2& b = hull[(i + 1) % n];
        const float dx = b.x - a.x, dy = b.y - a.y;
        // A horizontal edge cannot bound x; the rows' own range bounds y.
        if (dy == 0)
            continue;
        const float k2 = 1.0f / std::sqrt(dx * dx + dy * dy);
        Vec3 line{dy * k2, -dx * k2, 0};
        line.z = -(line.x * a.x + line.y * a.y);
        lines[count++] = line;
    }
    return count;
}

}  // namespace GrCullGridDetail

void GrCullGrid(const Vec2& gridStep, const GrIntRange& horzLineRange, GrIntSpan* horzLineData,
                GrIntRect* overallBounds) {
    ASSERT(gridStep.x > 0);
    ASSERT(gridStep.y > 0);
    ASSERT(horzLineData || (horzLineRange.min == horzLineRange.max));
    ASSERT(horzLineData || overallBounds);
    const float(*planes)[4] = nullptr;
    const float(*points)[3] = nullptr;
    GrFrustum* frustum = GrTransformGetFrustum();
    GrFrustumGetPlanes(frustum, &planes, &points);
    const bool box = (frustum->m_projection.flags & GR_MATRIX_ORTHO) != 0;

    float minX = points[0][0], maxX = minX, minY = points[0][1], maxY = minY;
    bool finite = true;
    for (uint32_t i = 0; i < 5; ++i) {
        for (uint32_t c = 0; c < 3; ++c)
            finite = finite && std::isfinite(points[i][c]);
        minX = std::fmin(minX, points[i][0]);
        maxX = std::fmax(maxX, points[i][0]);
        minY = std::fmin(minY, points[i][1]);
        maxY = std::fmax(maxY, points[i][1]);
    }
    Vec3 lines[GrCullGridDetail::MAX_BOX_LINES];
    uint32_t lineCount = 0;
    if (box && finite) {
        float corners[8][2];
        lineCount = GrCullGridDetail::GrCullBoxLines(points, corners, lines);
        for (const auto& c : corners) {
            finite = finite && std::isfinite(c[0]) && std::isfinite(c[1]);
            minX = std::fmin(minX, c[0]);
            maxX = std::fmax(maxX, c[0]);
            minY = std::fmin(minY, c[1]);
            maxY = std::fmax(maxY, c[1]);
        }
    }
    const int32_t rows = horzLineRange.max > horzLineRange.min ? horzLineRange.max - horzLineRange.min : 0;
    if (!finite) {
        // A degenerate camera: nothing is visible rather than cells from undefined conversions.
        LOG_THROTTLED(LOG_ERROR,
                      "GrCullGrid: the view frustum has a point that is not finite; no cells are visible");
        for (int32_t i = 0; horzLineData && i < rows; ++i)
            horzLineData[i] = GrIntSpan{0, 0};
        if (overallBounds)
            *overallBounds = GrIntRect{0, 0, 0, 0};
        return;
    }
    const GrIntRect overall{MathFloorToInt(minX / gridStep.x), MathFloorToInt(minY / gridStep.y),
                            MathCeilToInt(maxX / gridStep.x), MathCeilToInt(maxY / gridStep.y)};

    if (!box)
        for (const GrCullGridDetail::EdgeRow& edge : GrCullGridDetail::EDGES)
            GrCullGridDetail::GrCullAddEdgeLine(edge, planes, points, lines, &lineCount);

    if (horzLineData) {
        const float TOLERANCE = GrCullGridDetail::TOLERANCE;
        int32_t row = horzLineRange.min;
        const int32_t firstCovered = horzLineRange.max < overall.y0 ? horzLineRange.max : overall.y0;
        for (; row < firstCovered; ++row)
            horzLineData[row - horzLineRange.min] = GrIntSpan{0, 0};
        const int32_t endCovered = horzLineRange.max < overall.y1 ? horzLineRange.max : overall.y1;
        float bottom = gridStep.y * float(row);
        for (; row < endCovered; ++row) {
            const float top = bottom + gridStep.y;
            float x0 = minX, x1 = maxX;
            for (uint32_t i = 0; i < lineCount; ++i) {
                const Vec3* curr = &lines[i];
                ASSERT(curr->x);
                const float y = curr->y > 0 ? bottom : top;
                const float x = (-curr->y * y - curr->z) / curr->x;
                if (curr->x < 0 && x > x0)
                    x0 = x;
                if (curr->x > 0 && x < x1)
                    x1 = x;
            }
            ASSERT(x1 + TOLERANCE >= x0);
            horzLineData[row - horzLineRange.min] =
                GrIntSpan{MathFloorToInt(x0 / gridStep.x), MathCeilToInt(x1 / gridStep.x)};
            bottom = top;
        }
        for (; row < horzLineRange.max; ++row)
            horzLineData[row - horzLineRange.min] = GrIntSpan{0, 0};
    }
    if (overallBounds)
        *overallBounds = overall;
}
