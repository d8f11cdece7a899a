// Plane-geometry tools of the engine: a point-in-polygon test, the centroid of a point set with its
// bounding radius, and a walker that visits the cells of a regular grid in the order a segment or
// a ray crosses them. Grid rows count down from the rectangle's top edge (largest y), as in the
// spatial partition.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

// Winding-number test against the implicitly closed polygon. A point within a cross product of
// magnitude below 1 of an edge's line counts as on that line, which never changes the winding.
bool PointInPolygon(const Vec2& point, const Vec2* polygon, uint32_t count);
inline bool PointInPolygon(const Vec2& point, const TArray<Vec2>& polygon) {
    return PointInPolygon(point, polygon.Ptr(), polygon.Count());
}

// The mean of the points and the largest squared distance of a point from it (no root is taken).
// An empty set gives a zero centre and radius.
void PointsCentroid(const Vec2* points, uint32_t count, Vec2* outCentre, float* outRadius);

class CGridWalker {
public:
    // The rectangle {x0, y0, x1, y1} divided into nx by ny cells; segment mode.
    void Init(const Rect& rect, uint32_t nx, uint32_t ny);
    // A segment walk from one point to another; false when it meets no cell.
    bool Start(const Vec2& from, const Vec2& to);
    // A ray walk of unlimited length through the cells of a window (clipped to the rectangle);
    // false when its first cell lies outside the window.
    bool StartInWindow(const Vec2& point, const Vec2& unitDir, const Rect& window);
    // The next cell along the walk; false when the walk has ended. Through a corner the vertical
    // move comes first and the horizontal one on the next step.
    bool Step();
    void GetCellRect(Rect* out) const;

    uint32_t CellX() const { return m_cell[0]; }
    uint32_t CellY() const { return m_cell[1]; }
    float Remaining() const { return m_remaining; }
    const Vec2& Point() const { return m_point; }

private:
    struct Edge {
        Vec2 point;
        Vec2 dir;
    };
    enum { EDGE_TOP, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT, EDGE_COUNT };

    bool Locate();
    bool Cross(const Edge& edge, float* t) const;
    void MoveEdges(float dx, float dy);
    bool InLimits() const;

    uint32_t m_windowMode = 0;
    uint32_t m_window[4] = {0, 0, 0, 0};
    float m_remaining = 0.0f;
    uint32_t m_counts[2] = {0, 0};
    Rect m_rect = {0, 0, 0, 0};
    Vec2 m_point = {0, 0};
    Vec2 m_dir = {0, 0};
    uint32_t m_cell[2] = {0, 0};
    Edge m_edges[EDGE_COUNT] = {};
    Vec2 m_cellSize = {0, 0};
};
