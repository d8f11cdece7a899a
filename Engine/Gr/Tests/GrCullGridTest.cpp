// The ground culling grid against a brute-force oracle: the 2-D hull of the frustum's five
// points, clipped to each row.
#include "Engine/Gr/Tests/GrCameraFixture.h"
#include "Testing/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Ground coordinates are held in double, so the oracle's own rounding stays far below that of the
// float results it judges.
struct P2 {
    double x, y;
};

// Twice the signed area of the triangle o, a, b: positive when b lies left of the direction from o
// to a, 0 when the three are in line. For (0,0), (1,0), (0,1) it gives 1, a counterclockwise turn.
double CrossZ(const P2& o, const P2& a, const P2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone chain: sorts by x, then y, builds the lower outline from left to right and the upper
// one back, and so returns the corners counterclockwise. The input needs at least one point, since
// the second loop starts from p.size() - 1, which would wrap for an empty list.
std::vector<P2> Hull(std::vector<P2> p) {
    std::sort(p.begin(), p.end(),
              [](const P2& a, const P2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Popping on 0 as well as on a right turn also drops points in the middle of a straight
        // edge, so they don't split an edge in two.
        while (k >= 2 && CrossZ(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The test decrements i before the body runs, so five points start at p[3]; p[4] already ends
    // the lower chain. t is one more than the lower chain's length, which stops the popping before
    // it can eat into that chain.
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && CrossZ(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The upper chain ends by adding p[0] a second time. It is dropped because BandRange closes
    // the outline itself with its modulo; a single point is kept.
    h.resize(k > 1 ? k - 1 : k);
    return h;
}

// The x range of the polygon inside the band lo <= y <= hi; false when it misses the band.
bool BandRange(const std::vector<P2>& poly, double lo, double hi, double* x0, double* x1) {
    *x0 = 1e30;
    *x1 = -1e30;
    const size_t n = poly.size();
    // Looking at edges is enough: the band has no limit in x, so a band that meets the polygon
    // also meets its outline.
    for (size_t i = 0; i < n; ++i) {
        const P2& a = poly[i];
        const P2& b = poly[(i + 1) % n];
        // The part of edge a-b inside the band.
        double t0 = 0, t1 = 1;
        const double dy = b.y - a.y;
        // A level edge can't be divided by dy. It lies wholly inside the band or wholly outside,
        // and inside it keeps t from 0 to 1.
        if (dy == 0) {
            if (a.y < lo || a.y > hi)
                continue;
        } else {
            // The places along a-b where its line crosses lo and hi. For a.y = 20, b.y = 0 and a
            // band from 5 to 10 they are 0.75 and 0.5; a falling edge meets hi first, hence the
            // swap.
            double ta = (lo - a.y) / dy, tb = (hi - a.y) / dy;
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            // Equal values pass, so an edge that just touches the band still counts.
            if (t0 > t1)
                continue;
        }
        // x is linear in t, so the extremes of the clipped edge lie at its two ends.
        for (const double t : {t0, t1}) {
            const double x = a.x + (b.x - a.x) * t;
            *x0 = std::min(*x0, x);
            *x1 = std::max(*x1, x);
        }
    }
    return *x0 <= *x1;
}

using GrCullGridTest = GrTest::GrCameraFixture;

}  // namespace

// Random cameras are judged from both sides: a span must cover the hull's x range in its row, yet
// may not reach beyond the cells of the leftmost and rightmost points.
TEST_F(GrCullGridTest, SpansCoverTheFootprintAndStayWithinThePoints) {
    // The seed is fixed, so a failing round can be run again. Adding, removing or reordering a
    // call of u() changes the cameras that come after it.
    std::mt19937 rng(143);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int checkedRows = 0;
    std::vector<std::string> tripped;
    for (int round = 0; round < 300; ++round) {
        // Down, level and rolled cameras in turn.
        const int kind = round % 3;
        const Vec3 eye{u(rng) * 100, u(rng) * 100, 20 + 80 * std::fabs(u(rng))};
        Vec3 target{eye.x + u(rng) * 50, eye.y + u(rng) * 50,
                    kind == 0   ? 0.0f
                    : kind == 1 ? eye.z
                                : eye.z - 30};
        if (kind == 0)
            target = Vec3{eye.x + u(rng) * 5, eye.y + u(rng) * 5, 0};
        // Some look straight down, where side planes stand vertical.
        if (round % 12 == 0)
            target = Vec3{eye.x, eye.y, 0};
        Vec3 up{kind == 2 ? u(rng) * 0.8f : 0.0f, kind == 2 ? u(rng) * 0.8f : 0.0f, 1};
        // A camera that looks down would have a view direction nearly parallel to an up vector
        // along z, so its up vector is laid flat instead.
        if (kind == 0)
            up = Vec3{u(rng), u(rng), 0};
        MathNormalize3(&up);
        const float depth = 100 + 300 * std::fabs(u(rng));
        // The half width is 0.3 to 0.8 of the depth and the half height 0.5 to 1 of that: a depth
        // of 200 gives half widths from 60 to 160.
        const float hw = depth * (0.3f + 0.5f * std::fabs(u(rng))),
                    hh = hw * (0.5f + 0.5f * std::fabs(u(rng)));
        Camera(eye, target, up, {-hw, -hh, hw, hh}, depth);
        const Vec2 step{8.0f + 8 * std::fabs(u(rng)), 8.0f + 8 * std::fabs(u(rng))};
        const GrIntRange rows{-80, 80};
        // -999 marks a row that GrCullGrid did not write: it fails the zero checks outside the
        // rectangle and the cover check inside it.
        std::vector<GrIntSpan> spans(160, GrIntSpan{-999, -999});
        GrIntRect overall{};
        try {
            GrCullGrid(step, rows, spans.data(), &overall);
        } catch (const AssertionCaught& caught) {
            // The round is noted and skipped, so one assertion doesn't hide the results of the
            // later cameras. The list is judged after the loop.
            tripped.push_back(caught.expression + " in round " + std::to_string(round));
            continue;
        }
        const float(*points)[3];
        GrFrustumGetPlanes(GrTransformGetFrustum(), nullptr, &points);
        std::vector<P2> p;
        double minX = 1e30, maxX = -1e30;
        for (int i = 0; i < 5; ++i) {
            // Dropping z projects the point straight down on the ground, which turns the frustum
            // into the flat outline that Hull works on.
            p.push_back({points[i][0], points[i][1]});
            minX = std::min(minX, double(points[i][0]));
            maxX = std::max(maxX, double(points[i][0]));
        }
        const std::vector<P2> hull = Hull(p);
        // The tolerance grows with the footprint, as float error does: a width of 399 allows 0.04.
        const double slack = 1e-4 * (maxX - minX + 1);
        for (int row = rows.min; row < rows.max; ++row) {
            const GrIntSpan& span = spans[row - rows.min];
            // y1 is exclusive. Rows outside the rectangle must hold the empty span 0, 0, not just
            // some span of zero width.
            if (row < overall.y0 || row >= overall.y1) {
                EXPECT_EQ(0, span.x0) << round << " row " << row;
                EXPECT_EQ(0, span.x1) << round << " row " << row;
                continue;
            }
            double x0, x1;
            if (!BandRange(hull, double(step.y) * row, double(step.y) * (row + 1), &x0, &x1))
                continue;
            ++checkedRows;
            // Spans count cells, with x1 exclusive. With a step of 10, an outline from 12 to 37
            // needs x0 <= 1 and x1 >= 4, which covers 10 to 40.
            EXPECT_LE(span.x0 * double(step.x), x0 + slack) << "round " << round << " row " << row;
            EXPECT_GE(span.x1 * double(step.x), x1 - slack) << "round " << round << " row " << row;
            EXPECT_GE(span.x0, int32_t(std::floor(minX / step.x))) << round;
            EXPECT_LE(span.x1, int32_t(std::ceil(maxX / step.x))) << round;
        }
        EXPECT_EQ(int32_t(std::floor(minX / step.x)), overall.x0);
        EXPECT_EQ(int32_t(std::ceil(maxX / step.x)), overall.x1);
    }
    // Rows the hull misses are skipped silently, so this count keeps the test from passing with
    // next to nothing compared.
    EXPECT_GT(checkedRows, 2000);
    // The message is built only on failure, so tripped[0] isn't read while the list is empty.
    EXPECT_TRUE(tripped.empty()) << tripped.size() << " cameras tripped an assertion, first: " << tripped[0];
}

// An orthographic view is a box from the eye's plane to its depth: the spans cover the outline of
// all eight corners, the near ones as much as the far ones, and the rectangle is theirs.
TEST_F(GrCullGridTest, AnOrthographicViewCoversItsWholeBox) {
    // hw and hh are half sizes of the window in world units; the corners below use them unscaled
    // at both ends of the box.
    struct Case {
        const char* what;
        Vec3 eye, target, up;
        float hw, hh, depth;
    };
    const Case cases[] = {
        {"straight down", {10, 20, 300}, {10, 20, 0}, {0, 1, 0}, 60, 40, 400},
        {"tilted", {-40, -90, 120}, {30, 60, 0}, {0, 0, 1}, 50, 30, 300},
        {"tilted and turned", {70, -10, 90}, {-60, 40, 10}, {0, 0, 1}, 80, 25, 250},
        {"level", {0, 0, 20}, {100, 35, 20}, {0, 0, 1}, 40, 15, 200},
        {"rolled", {5, 5, 150}, {60, 90, 0}, {0.5f, -0.3f, 1}, 45, 45, 350},
    };
    for (const Case& c : cases) {
        Vec3 up = c.up;
        MathNormalize3(&up);
        Camera(c.eye, c.target, up, {-c.hw, -c.hh, c.hw, c.hh}, c.depth, true);
        // The box's corners: the eye's plane and the far plane, each the window about the view axis.
        Vec3 f{c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
        MathNormalize3(&f);
        // Right is forward cross up, and the up used for the corners is made anew from right and
        // forward, as the given one need not be perpendicular to the view. Straight down, f =
        // (0,0,-1) and up = (0,1,0) give r = (1,0,0) and u = (0,1,0).
        Vec3 r{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
        MathNormalize3(&r);
        const Vec3 u{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
        std::vector<P2> corners;
        double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
        for (const float z : {0.0f, c.depth})
            for (const float sx : {-1.0f, 1.0f})
                for (const float sy : {-1.0f, 1.0f}) {
                    const double x = c.eye.x + sx * c.hw * r.x + sy * c.hh * u.x + z * f.x;
                    const double y = c.eye.y + sx * c.hw * r.y + sy * c.hh * u.y + z * f.y;
                    corners.push_back({x, y});
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        const Vec2 step{10, 10};
        const GrIntRange rows{-60, 60};
        std::vector<GrIntSpan> spans(120);
        GrIntRect overall{};
        GrCullGrid(step, rows, spans.data(), &overall);
        // Serves as a fraction of a cell in the rectangle checks and as world units in the row
        // checks.
        const double slack = 0.01;
        // The slack keeps a side that falls on a grid line from slipping into the next cell.
        // Straight down, x runs from 10 - 60 to 10 + 60, so -50 gives cell -5 even if it comes out
        // as -50.0001, and 70 gives the end 7.
        EXPECT_EQ(int32_t(std::floor(minX / step.x + slack)), overall.x0) << c.what;
        EXPECT_EQ(int32_t(std::ceil(maxX / step.x - slack)), overall.x1) << c.what;
        EXPECT_EQ(int32_t(std::floor(minY / step.y + slack)), overall.y0) << c.what;
        EXPECT_EQ(int32_t(std::ceil(maxY / step.y - slack)), overall.y1) << c.what;
        const std::vector<P2> hull = Hull(corners);
        int covered = 0;
        for (int row = rows.min; row < rows.max; ++row) {
            double x0, x1;
            // Rows the outline only touches along their edge may be left out.
            if (!BandRange(hull, double(step.y) * row + slack, double(step.y) * (row + 1) - slack, &x0, &x1))
                continue;
            ++covered;
            const GrIntSpan& span = spans[row - rows.min];
            EXPECT_LE(span.x0 * double(step.x), x0 + slack) << c.what << " row " << row;
            EXPECT_GE(span.x1 * double(step.x), x1 - slack) << c.what << " row " << row;
            // No wider than the cells the outline touches, give or take one for the row's edges.
            EXPECT_GE(span.x0, int32_t(std::floor(x0 / step.x)) - 1) << c.what << " row " << row;
            EXPECT_LE(span.x1, int32_t(std::ceil(x1 / step.x)) + 1) << c.what << " row " << row;
        }
        EXPECT_GT(covered, 3) << c.what;
    }
}

// The diagonal up vector turns the square window by 45 degrees. Its tips lie at 50 times the root
// of 2, about 70.7, hence rows from -8 up to, but not including, 8.
TEST_F(GrCullGridTest, ADiamondNarrowsTowardsItsTips) {
    const float s = std::sqrt(0.5f);
    Camera({0, 0, 100}, {0, 0, 0}, {s, s, 0}, {-50, -50, 50, 50}, 100);
    const GrIntRange rows{-12, 12};
    GrIntSpan spans[24];
    GrIntRect overall;
    GrCullGrid({10, 10}, rows, spans, &overall);
    EXPECT_EQ(-8, overall.y0);
    EXPECT_EQ(8, overall.y1);
    // Widths grow up to the middle and shrink after it.
    const int mid = 12;
    // Index i holds row i - 12, so this runs from row -8 to row -1. Rows -1 and 0 share the widest
    // line y = 0 and are not compared with each other.
    for (int i = 4; i < mid - 1; ++i)
        EXPECT_LE(spans[i].x1 - spans[i].x0, spans[i + 1].x1 - spans[i + 1].x0) << i;
    for (int i = mid; i < 19; ++i)
        EXPECT_GE(spans[i].x1 - spans[i].x0, spans[i + 1].x1 - spans[i + 1].x0) << i;
    // By the geometry, row -8 holds just the tip, about two cells, while row 0 is about 16 cells
    // wide, so a margin of 6 leaves room for rounding.
    EXPECT_LT(spans[4].x1 - spans[4].x0, spans[mid].x1 - spans[mid].x0 - 6);
    EXPECT_EQ(0, spans[0].x0 | spans[0].x1);
    EXPECT_EQ(0, spans[23].x0 | spans[23].x1);
}

TEST_F(GrCullGridTest, RowsOutsideTheFootprintAndTheRectangleAlone) {
    Camera({0, -50, 30}, {0, 100, 0}, {0, 0, 1}, {-60, -40, 60, 40}, 200);
    GrIntRect overall;
    // An empty row range allows a null span array, so this asks for the rectangle alone.
    GrCullGrid({10, 10}, {0, 0}, nullptr, &overall);
    GrIntSpan below[5], above[5];
    GrIntRect again{};
    // The range ends where the footprint begins, as ends are exclusive. The rectangle must come
    // out the same although these rows miss the footprint: it doesn't depend on the rows asked
    // for.
    GrCullGrid({10, 10}, {overall.y0 - 5, overall.y0}, below, &again);
    GrCullGrid({10, 10}, {overall.y1, overall.y1 + 5}, above, nullptr);
    EXPECT_EQ(overall.x0, again.x0);
    EXPECT_EQ(overall.y1, again.y1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(0, below[i].x0 | below[i].x1);
        EXPECT_EQ(0, above[i].x0 | above[i].x1);
    }
    // The texts are the asserted expressions themselves, so renaming a parameter of GrCullGrid
    // means changing them here too.
    EXPECT_ASSERT(GrCullGrid({0, 10}, {0, 0}, nullptr, &overall), "gridStep.x > 0");
    EXPECT_ASSERT(GrCullGrid({10, 10}, {0, 1}, nullptr, &overall),
                  "horzLineData || (horzLineRange.min == horzLineRange.max)");
    EXPECT_ASSERT(GrCullGrid({10, 10}, {0, 0}, nullptr, nullptr), "horzLineData || overallBounds");
}

TEST_F(GrCullGridTest, ADegenerateCameraSeesNoCells) {
    // The eye on its target: the view is not a number.
    Camera({5, 5, 5}, {5, 5, 5}, {0, 0, 1}, {-10, -10, 10, 10}, 100);
    Testing::LogCapture log;
    // Sevens tell a cleared output from one left alone: the call has to write zeros even when the
    // camera can't be used.
    GrIntSpan spans[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    GrIntRect overall{7, 7, 7, 7};
    GrCullGrid({10, 10}, {-2, 2}, spans, &overall);
    for (const GrIntSpan& span : spans)
        EXPECT_EQ(0, span.x0 | span.x1);
    EXPECT_EQ(0, overall.x0 | overall.y0 | overall.x1 | overall.y1);
    EXPECT_TRUE(log.Contains("not finite"));
}
