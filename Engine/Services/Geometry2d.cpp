/*
 * Tests points against polygons, measures point sets and walks a grid cell by cell. A walk begins
 * with Init, then Start or StartInWindow, which set the ray and let Locate bring the point onto
 * the grid, pick its cell and lay out that cell's edges. Each Step then finds the edge the ray
 * leaves through, shifts cell and edges by one and shortens what is left.
 */
#include "Engine/Services/Geometry2d.h"

#include <cmath>
#include <limits>

bool PointInPolygon(const Vec2& point, const Vec2* polygon, uint32_t count) {
    int32_t winding = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec2& a = polygon[i];
        const Vec2& b = polygon[i + 1 < count ? i + 1 : 0];
        // Compared as a float: a point far from a long edge has a cross product beyond any integer.
        const float c = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
        // An upward edge covers a.y <= y < b.y and a downward one b.y <= y < a.y, so an outline
        // passing through a vertex at the point's height counts once and a level edge not at all.
        // For the point (-2, 5) and the edge (0, 0) to (0, 10), c = 0 * 5 - (-2) * 10 = 20, which
        // adds one.
        if (a.y <= point.y) {
            if (b.y > point.y && c >= 1.0f)
                ++winding;
        } else if (b.y <= point.y && c <= -1.0f) {
            --winding;
        }
    }
    return winding != 0;
}

void PointsCentroid(const Vec2* points, uint32_t count, Vec2* outCentre, float* outRadius) {
    *outCentre = {0.0f, 0.0f};
    *outRadius = 0.0f;
    if (!count)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        outCentre->x += points[i].x;
        outCentre->y += points[i].y;
    }
    outCentre->x /= float(count);
    outCentre->y /= float(count);
    // Distances need the finished mean, hence a second pass: (0, 0) and (4, 0) give the centre (2,
    // 0) and the value 4.
    for (uint32_t i = 0; i < count; ++i) {
        const float dx = points[i].x - outCentre->x;
        const float dy = points[i].y - outCentre->y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > *outRadius)
            *outRadius = d2;
    }
}

// Both counts must be above zero: they divide the sides here, and Locate subtracts 1 from them.
void CGridWalker::Init(const Rect& rect, uint32_t nx, uint32_t ny) {
    m_rect = rect;
    m_counts[0] = nx;
    m_counts[1] = ny;
    m_windowMode = 0;
    m_cellSize.x = (rect.x1 - rect.x0) / float(nx);
    m_cellSize.y = (rect.y1 - rect.y0) / float(ny);
}

bool CGridWalker::Start(const Vec2& from, const Vec2& to) {
    m_dir = {to.x - from.x, to.y - from.y};
    float length = 0.0f;
    // Two equal points leave a zero direction and no length, so the walk has just the cell under
    // the point, or none if the point is outside.
    if (m_dir.x != 0.0f || m_dir.y != 0.0f) {
        length = std::sqrt(m_dir.x * m_dir.x + m_dir.y * m_dir.y);
        m_dir.x /= length;
        m_dir.y /= length;
    }
    m_point = from;
    m_remaining = length;
    m_windowMode = 0;
    return Locate();
}

bool CGridWalker::StartInWindow(const Vec2& point, const Vec2& unitDir, const Rect& window) {
    m_windowMode = 1;
    m_point = point;
    m_dir = unitDir;
    m_remaining = std::numeric_limits<float>::infinity();
    Rect w;
    w.x0 = window.x0 > m_rect.x0 ? window.x0 : m_rect.x0;
    w.y0 = window.y0 > m_rect.y0 ? window.y0 : m_rect.y0;
    w.x1 = window.x1 < m_rect.x1 ? window.x1 : m_rect.x1;
    w.y1 = window.y1 < m_rect.y1 ? window.y1 : m_rect.y1;
    m_window[0] = MathFloorToUnsigned((w.x0 - m_rect.x0) / m_cellSize.x);
    // Rows count down from the top edge, so the window's upper side gives the first row. With the
    // top at 100, cells of 10 and a window from y 35 to 62, the rows run from floor(3.8) = 3 up to
    // but not including ceil(6.5) = 7.
    m_window[1] = MathFloorToUnsigned((m_rect.y1 - w.y1) / m_cellSize.y);
    m_window[2] = MathCeilToUnsigned((w.x1 - m_rect.x0) / m_cellSize.x);
    m_window[3] = MathCeilToUnsigned((m_rect.y1 - w.y0) / m_cellSize.y);
    return Locate();
}

// Where the ray leaves through an edge: ray parameter within what is left, edge parameter in
// [0, 1].
bool CGridWalker::Cross(const Edge& edge, float* t) const {
    float tRay, tEdge;
    if (!MathLineIntersect2(m_point, m_dir, edge.point, edge.dir, &tRay, &tEdge))
        return false;
    // Written as a negation so that a NaN parameter is refused too.
    if (!(tEdge >= 0.0f && tEdge <= 1.0f && tRay >= 0.0f && tRay <= m_remaining))
        return false;
    *t = tRay;
    return true;
}

bool CGridWalker::Locate() {
    const Rect& r = m_rect;
    const bool inside = m_point.x >= r.x0 && m_point.x < r.x1 && m_point.y >= r.y0 && m_point.y < r.y1;
    if (!inside) {
        if (m_dir.x == 0.0f && m_dir.y == 0.0f)
            return false;
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        const Edge sides[4] = {
            {{r.x0, r.y1}, {w, 0}},   // top
            {{r.x1, r.y0}, {-w, 0}},  // bottom
            {{r.x1, r.y1}, {0, -h}},  // right
            {{r.x0, r.y0}, {0, h}},   // left
        };
        bool found = false;
        float best = 0.0f;
        for (const Edge& side : sides) {
            float t;
            if (Cross(side, &t) && (!found || t < best)) {
                best = t;
                found = true;
            }
        }
        if (!found)
            return false;
        m_point.x += m_dir.x * best;
        m_point.y += m_dir.y * best;
        m_remaining -= best;
    }
    // Rounding in the move can leave the point just outside, and a point on the far side gives an
    // index equal to the count, so point and cell are both held to the grid.
    m_point.x = m_point.x < r.x0 ? r.x0 : m_point.x > r.x1 ? r.x1 : m_point.x;
    m_point.y = m_point.y < r.y0 ? r.y0 : m_point.y > r.y1 ? r.y1 : m_point.y;

    uint32_t cx = MathFloorToUnsigned((m_point.x - r.x0) / m_cellSize.x);
    uint32_t cy = MathFloorToUnsigned((r.y1 - m_point.y) / m_cellSize.y);
    m_cell[0] = cx < m_counts[0] - 1 ? cx : m_counts[0] - 1;
    m_cell[1] = cy < m_counts[1] - 1 ? cy : m_counts[1] - 1;
    if (m_windowMode && !InLimits())
        return false;

    Rect cell;
    GetCellRect(&cell);
    const float w = m_cellSize.x, h = m_cellSize.y;
    m_edges[EDGE_TOP] = {{cell.x0, cell.y1}, {w, 0}};
    m_edges[EDGE_BOTTOM] = {{cell.x1, cell.y0}, {-w, 0}};
    m_edges[EDGE_LEFT] = {{cell.x0, cell.y0}, {0, h}};
    m_edges[EDGE_RIGHT] = {{cell.x1, cell.y1}, {0, -h}};
    return true;
}

void CGridWalker::MoveEdges(float dx, float dy) {
    for (Edge& edge : m_edges) {
        edge.point.x += dx;
        edge.point.y += dy;
    }
}

// An unsigned index that steps below 0 wraps to a huge value, so the upper comparison alone
// refuses it.
bool CGridWalker::InLimits() const {
    if (m_windowMode)
        return m_cell[0] >= m_window[0] && m_cell[0] < m_window[2] && m_cell[1] >= m_window[1] &&
               m_cell[1] < m_window[3];
    return m_cell[0] < m_counts[0] && m_cell[1] < m_counts[1];
}

// Tests only the edges ahead of the direction, since the point lies on the edge just crossed and
// could otherwise go straight back. When the limits end the walk, the cell has already moved past
// them and must not be used as an index.
bool CGridWalker::Step() {
    float t;
    bool moved = false;
    if (m_dir.y > 0.0f && Cross(m_edges[EDGE_TOP], &t)) {
        m_cell[1] -= 1;  // wraps above row 0, which the limits then refuse
        MoveEdges(0.0f, m_cellSize.y);
        moved = true;
    } else if (m_dir.y < 0.0f && Cross(m_edges[EDGE_BOTTOM], &t)) {
        m_cell[1] += 1;
        MoveEdges(0.0f, -m_cellSize.y);
        moved = true;
    }
    if (!moved) {
        if (m_dir.x > 0.0f && Cross(m_edges[EDGE_RIGHT], &t)) {
            m_cell[0] += 1;
            MoveEdges(m_cellSize.x, 0.0f);
        } else if (m_dir.x < 0.0f && Cross(m_edges[EDGE_LEFT], &t)) {
            m_cell[0] -= 1;
            MoveEdges(-m_cellSize.x, 0.0f);
        } else {
            return false;
        }
    }
    m_point.x += m_dir.x * t;
    m_point.y += m_dir.y * t;
    m_remaining -= t;
    return InLimits();
}

void CGridWalker::GetCellRect(Rect* out) const {
    const float x = m_rect.x0 + float(m_cell[0]) * m_cellSize.x;
    const float y = m_rect.y1 - float(m_cell[1]) * m_cellSize.y;
    *out = {x, y - m_cellSize.y, x + m_cellSize.x, y};
}
