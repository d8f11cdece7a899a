/*
 * Walks a straight line of a given length over the trapezoids and collects the points where it
 * ends, meets a wall, turns or changes plane. PathDir locates the start and then alternates two
 * phases: WalkStraight steps from trapezoid to trapezoid until the distance or the open floor runs
 * out, and in slide mode Slide follows the wall met until the direction leads off it again. Both
 * work on one Walker, which carries position, trapezoid, distance left and output cursor. Its
 * edges must be rebuilt with SetEdges after a change of trapezoid, before ExitEdge reads them.
 * Running into a loop limit fails the whole call with a count of zero.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathInt.h"

#include <atomic>
#include <bit>
#include <cmath>

namespace PathDirDetail {

// Bounds each loop on its own: trapezoids crossed in one straight walk, wall pieces in one slide,
// steps around one corner, and rounds of walking and sliding.
constexpr uint32_t DIR_LIMIT = 500;
// One past the real edges 0 to 3, so it must be tested for before it is used as an index.
constexpr uint32_t EDGE_NONE = 4;

// A point on the edge is (x, y) + u * (dx, dy), with u from 0 at its start to 1 at its end.
struct Edge {
    float x, y, dx, dy;
};

// A piece of wall: part of one edge of a trapezoid, oriented as the edge. Side 0 slides toward its
// end, side 1 toward its start.
struct Barrier {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    uint32_t edge = EDGE_NONE;
    PathTrapezoid* trap = nullptr;
    uint32_t plane = 0;
    uint32_t side = 0;
};

// The direction is taken to have length 1, so ray parameters and the remaining distance are the
// same unit and can be subtracted from each other.
struct Walker {
    PathMap* path = nullptr;
    float dx = 0.0f, dy = 0.0f;
    float remaining = 0.0f;
    float x = 0.0f, y = 0.0f;
    uint32_t plane = 0;
    PathTrapezoid* trap = nullptr;
    Edge edges[4] = {};
    // The edge of the previous trapezoid the walker went out through, not an edge of the current
    // one. EDGE_NONE means no edge is ruled out as the next exit.
    uint32_t leftThrough = EDGE_NONE;
    // Kept as the caller gave it, for the log line only.
    PathPoint start = {};
    PathPoint* out = nullptr;
    uint32_t written = 0;
    uint32_t maxCount = 0;
    // Set when WalkStraight returns WALK_BARRIER; Slide then replaces it piece by piece.
    Barrier barrier;
};

// The edges run in a ring: below, right, above, left, each starting where the one before ends.
// belowY is the larger y. Opposite edges are two apart, which is why (e + 2) % 4 gives the facing
// edge of a neighbour.
void SetEdges(Walker* w) {
    const PathTrapezoid& t = *w->trap;
    w->edges[0] = {t.belowLeft, t.belowY, t.belowRight - t.belowLeft, 0.0f};
    w->edges[1] = {t.belowRight, t.belowY, t.aboveRight - t.belowRight, t.aboveY - t.belowY};
    w->edges[2] = {t.aboveRight, t.aboveY, t.aboveLeft - t.aboveRight, 0.0f};
    w->edges[3] = {t.aboveLeft, t.aboveY, t.belowLeft - t.aboveLeft, t.belowY - t.aboveY};
}

// Appends the walker's position. A point exactly equal to the last one is not repeated; if only
// the plane differs, the last point takes over the new plane and trapezoid, so a portal crossed
// right where a point was written leaves one point. Once maxCount is reached, further points are
// dropped without failing the walk.
void Write(Walker* w) {
    if (w->written) {
        PathPoint& last = w->out[w->written - 1];
        if (last.x == w->x && last.y == w->y) {
            if (last.plane != w->plane) {
                last.plane = w->plane;
                last.trapezoid = w->trap;
            }
            return;
        }
    }
    if (w->written < w->maxCount)
        w->out[w->written++] = PathPoint{w->x, w->y, w->plane, w->trap};
}

void LogLimit(const Walker& w) {
    static std::atomic<bool> s_pathDirLogged{false};
    // The quiet test comes first so that a quiet call does not use up the single log line the
    // process gets.
    if (PathLogQuiet() || s_pathDirLogged.exchange(true))
        return;
    LogMsg(LOG_PERF, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", PathMissionId(),
           std::bit_cast<uint32_t>(w.start.x), std::bit_cast<uint32_t>(w.start.y), int32_t(w.start.plane),
           std::bit_cast<uint32_t>(w.dx), std::bit_cast<uint32_t>(w.dy), int32_t(DIR_LIMIT));
}

// Ray parameter and edge parameter where the walk ray meets an edge's line; false when parallel.
bool Intersect(const Walker& w, const Edge& e, float* t, float* u) {
    // Solves walker + t * direction = start + u * edge. From (0, 0) along (0.6, 0.8), an edge from
    // (0, 10) to (20, 10) gives t = 12.5 and u = 0.375, which is the point (7.5, 10).
    const float denom = PathCross(w.dx, w.dy, e.dx, e.dy);
    if (denom == 0.0f)
        return false;
    const float ox = e.x - w.x, oy = e.y - w.y;
    *t = PathCross(ox, oy, e.dx, e.dy) / denom;
    *u = PathCross(ox, oy, w.dx, w.dy) / denom;
    return true;
}

// The edge the ray leaves the trapezoid through, with its ray parameter; EDGE_NONE when none.
uint32_t ExitEdge(const Walker& w, float* outT) {
    // The edge just come in through lies at t near 0 and could be taken for the exit, sending the
    // walker back. Leaving through edge 1 means entering through 3, so 3 is skipped.
    const uint32_t entered = w.leftThrough == EDGE_NONE ? EDGE_NONE : (w.leftThrough + 2) % 4;
    // Only the horizontal edge the ray heads toward can be an exit, while both sides have to be
    // tried.
    const uint32_t order[3] = {w.dy > 0.0f ? 0u : 2u, 3u, 1u};
    uint32_t cands[3];
    uint32_t candCount = 0;
    float best = -INFINITY;
    uint32_t fallback = EDGE_NONE;
    float fallbackT = 0.0f, fallbackOff = INFINITY;
    for (uint32_t e : order) {
        if (e == entered)
            continue;
        float t, u;
        if (!Intersect(w, w.edges[e], &t, &u))
            continue;
        // How far the hit lies beyond the edge's ends. The edge with the smallest miss is kept in
        // case rounding puts every hit outside the accepted range.
        const float off = u < 0.0f ? -u : u > 1.0f ? u - 1.0f : 0.0f;
        if (off < fallbackOff) {
            fallbackOff = off;
            fallback = e;
            fallbackT = t;
        }
        // The farthest hit wins, because the lines behind the walker give smaller t than the one
        // ahead. Hits within 0.01 of the best are kept together as a corner: t values 5.0 and
        // 5.005 leave two candidates, 5.0 and 6.0 only the second.
        if (u < -0.001f || u > 1.001f || t < best - 0.01f)
            continue;
        if (t > best + 0.01f) {
            candCount = 0;
            best = t;
        }
        cands[candCount++] = e;
    }
    if (!candCount) {
        *outT = fallbackT;
        return fallback;
    }
    if (candCount == 1) {
        float u;
        Intersect(w, w.edges[cands[0]], outT, &u);
        return cands[0];
    }
    // A corner: the edge that best follows the direction away from it.
    const PathTrapezoid& t = *w.trap;
    // The corner is chosen by the walker's position: first the nearer horizontal edge, then the
    // nearer end of it.
    const bool nearBelow = std::fabs(w.y - t.belowY) <= std::fabs(w.y - t.aboveY);
    const float cy = nearBelow ? t.belowY : t.aboveY;
    const float l = nearBelow ? t.belowLeft : t.aboveLeft, r = nearBelow ? t.belowRight : t.aboveRight;
    const float cx = std::fabs(w.x - l) <= std::fabs(w.x - r) ? l : r;
    uint32_t winner = cands[0];
    float bestScore = -INFINITY;
    for (uint32_t i = 0; i < candCount; ++i) {
        uint32_t e = cands[i];
        // With no height the sides lie on the same line as the horizontal edges, so the left side
        // is left out and edge 2 stands in for the right one.
        if (t.belowY == t.aboveY && e == 3)
            continue;
        if (t.belowY == t.aboveY && e == 1)
            e = 2;
        const Edge& edge = w.edges[e];
        const float len = std::sqrt(edge.dx * edge.dx + edge.dy * edge.dy);
        if (len == 0.0f)
            continue;
        float score = (w.dx * edge.dx + w.dy * edge.dy) / len;
        // An edge that does not start at the corner runs toward it, so its sign is flipped; the
        // score then measures travel away from the corner for both edges.
        if (!(std::fabs(edge.x - cx) <= 0.01f && std::fabs(edge.y - cy) <= 0.01f))
            score = -score;
        if (score > bestScore) {
            bestScore = score;
            winner = e;
        }
    }
    float u;
    if (!Intersect(w, w.edges[winner], outT, &u))
        *outT = best;
    return winner;
}

// The trapezoid across a horizontal edge that holds x, or null for a wall there.
PathTrapezoid* AcrossEdge(const Walker& w, uint32_t edge, float x) {
    PathTrapezoid* const* n = edge == 0 ? w.trap->below : w.trap->above;
    PathTrapezoid* hits[2] = {nullptr, nullptr};
    uint32_t hitCount = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        if (!n[i])
            continue;
        const float lo = edge == 0 ? n[i]->aboveLeft : n[i]->belowLeft;
        const float hi = edge == 0 ? n[i]->aboveRight : n[i]->belowRight;
        if (x >= lo && x <= hi)
            hits[hitCount++] = n[i];
    }
    // Both intervals include their ends, so x on the seam of two neighbours hits both. With spans
    // 0 to 10 and 10 to 20 and x = 10, a ray toward smaller x takes the first slot and one toward
    // larger x the second.
    if (hitCount == 2)
        return w.dx <= 0.0f ? hits[0] : hits[1];
    return hits[0];
}

// The trapezoid across a side through an open portal, with its plane; null for a wall.
PathTrapezoid* AcrossSide(const Walker& w, uint32_t edge, uint32_t* plane) {
    const PathPlane& p = w.path->staticData->map[w.plane];
    const PathPortal* portal = PathPortalOf(p, edge == 3 ? w.trap->portalLeft : w.trap->portalRight);
    // Blocked portals stop the planner only; directed movement crosses any paired, switched-on one.
    if (!portal || !portal->pair || (w.path->planeFlags[portal->otherPlane] & PATH_PLANE_FLAG_OFF))
        return nullptr;
    for (uint32_t i = 0; i < portal->pair->listCount; ++i) {
        PathTrapezoid* m = portal->pair->list[i];
        // The side of m facing this one.
        const float ax = edge == 3 ? m->belowRight : m->belowLeft, ay = m->belowY;
        const float bx = edge == 3 ? m->aboveRight : m->aboveLeft, by = m->aboveY;
        const float vx = bx - ax, vy = by - ay;
        const float len = vx * vx + vy * vy;
        if (len == 0.0f)
            continue;
        // Projects the walker onto the facing side: 0 is its below end, 1 its above end. On an
        // upright side from y = 100 to y = 0, a walker at y = 75 gets 0.25. The small margin keeps
        // a walker at a seam from slipping between two trapezoids; the first match in the list
        // wins.
        const float s = ((w.x - ax) * vx + (w.y - ay) * vy) / len;
        if (s >= -0.01f && s < 1.01f) {
            *plane = portal->pair->plane;
            return m;
        }
    }
    return nullptr;
}

// Where an edge runs: its start and end corners.
void EdgeEnds(const PathTrapezoid& t, uint32_t e, float* x0, float* y0, float* x1, float* y1) {
    // Corner e is the start of edge e, in the same order as SetEdges, so the end is the next
    // corner and edge 3 wraps around to corner 0.
    const float xs[4] = {t.belowLeft, t.belowRight, t.aboveRight, t.aboveLeft};
    const float ys[4] = {t.belowY, t.belowY, t.aboveY, t.aboveY};
    *x0 = xs[e];
    *y0 = ys[e];
    *x1 = xs[(e + 1) % 4];
    *y1 = ys[(e + 1) % 4];
}

// The x interval a horizontal neighbour shares with an edge of t.
void NeighbourSpan(const PathTrapezoid& n, uint32_t e, float* lo, float* hi) {
    *lo = e == 0 ? n.aboveLeft : n.belowLeft;
    *hi = e == 0 ? n.aboveRight : n.belowRight;
}

// The wall piece of edge e of t that holds (x, y): for a horizontal edge the stretch between the
// neighbours' intervals around x, for a side the whole side.
Barrier WallPiece(PathTrapezoid* t, uint32_t plane, uint32_t e, float x) {
    Barrier b;
    b.edge = e;
    b.trap = t;
    b.plane = plane;
    EdgeEnds(*t, e, &b.x0, &b.y0, &b.x1, &b.y1);
    if (e == 1 || e == 3)
        return b;
    float lo = std::fmin(b.x0, b.x1), hi = std::fmax(b.x0, b.x1);
    PathTrapezoid* const* n = e == 0 ? t->below : t->above;
    for (uint32_t i = 0; i < 2; ++i) {
        if (!n[i])
            continue;
        float nlo, nhi;
        NeighbourSpan(*n[i], e, &nlo, &nhi);
        // An edge from 0 to 100 with neighbours over 0 to 30 and 60 to 100 and x = 45 is cut down
        // to the wall from 30 to 60.
        if (nhi <= x && nhi > lo)
            lo = nhi;
        if (nlo >= x && nlo < hi)
            hi = nlo;
    }
    // Oriented as the edge: edge 0 runs toward larger x, edge 2 toward smaller.
    b.x0 = e == 0 ? lo : hi;
    b.x1 = e == 0 ? hi : lo;
    return b;
}

// Follows the walls around the corner (cx, cy) from edge e of t, forward along the edges for side 0
// and backward for side 1, through every open neighbour, to the next piece of wall.
bool FollowWall(Walker* w, PathTrapezoid* t, uint32_t plane, uint32_t e, float cx, float cy, uint32_t side,
                Barrier* out) {
    // Each step either turns onto the next edge of the same trapezoid or crosses into an open
    // neighbour. Sliding toward larger x along edge 0 to an opening at 30, it enters the neighbour
    // below through its edge 2, finds that edge ending at the corner, and turns onto its edge 3:
    // the wall now runs down the opening's left side.
    for (uint32_t steps = 0; steps < DIR_LIMIT; ++steps) {
        float x0, y0, x1, y1;
        EdgeEnds(*t, e, &x0, &y0, &x1, &y1);
        // At the edge's far end (in the walking sense) the wall turns onto the next edge.
        const float farX = side == 0 ? x1 : x0, farY = side == 0 ? y1 : y0;
        // An edge of no length also ends at the corner, so it is passed over here.
        if (std::fabs(farX - cx) <= 0.01f && std::fabs(farY - cy) <= 0.01f) {
            e = side == 0 ? (e + 1) % 4 : (e + 3) % 4;
            continue;
        }
        PathTrapezoid* across = nullptr;
        uint32_t acrossPlane = plane;
        if (e == 0 || e == 2) {
            // Along edge 0 forward is +x, along edge 2 it is -x; side 1 reverses both.
            const bool up = (e == 0) == (side == 0);
            PathTrapezoid* const* n = e == 0 ? t->below : t->above;
            for (uint32_t i = 0; i < 2 && !across; ++i) {
                if (!n[i])
                    continue;
                float lo, hi;
                NeighbourSpan(*n[i], e, &lo, &hi);
                // The neighbour must reach past the corner in the walking sense; one that merely
                // ends there is behind the walker and would lead back.
                if (up ? (lo <= cx && cx < hi) : (lo < cx && cx <= hi))
                    across = n[i];
            }
        } else {
            const PathPlane& p = w->path->staticData->map[plane];
            const PathPortal* portal = PathPortalOf(p, e == 3 ? t->portalLeft : t->portalRight);
            if (portal && portal->pair && !(w->path->planeFlags[portal->otherPlane] & PATH_PLANE_FLAG_OFF)) {
                // Edge 1 runs toward smaller y, edge 3 toward larger; side 1 reverses both.
                const bool toSmallerY = (e == 1) == (side == 0);
                for (uint32_t i = 0; i < portal->pair->listCount && !across; ++i) {
                    PathTrapezoid* m = portal->pair->list[i];
                    if (toSmallerY ? (m->aboveY < cy && cy <= m->belowY)
                                   : (m->aboveY <= cy && cy < m->belowY)) {
                        across = m;
                        acrossPlane = portal->pair->plane;
                    }
                }
            }
        }
        if (!across) {
            *out = WallPiece(t, plane, e, cx);
            out->side = side;
            return true;
        }
        t = across;
        plane = acrossPlane;
        e = (e + 2) % 4;
    }
    LogLimit(*w);
    return false;
}

// WALK_DONE means the distance is used up, WALK_BARRIER that a wall was met and the barrier is
// set, possibly with distance left.
enum WalkResult { WALK_DONE, WALK_BARRIER, WALK_FAILED };

// Moves the walker along its direction until the distance is spent or a wall is met. It needs the
// edges to match the current trapezoid.
WalkResult WalkStraight(Walker* w) {
    const Rect& rect = w->path->mapRect;
    for (uint32_t crossings = 0;; ++crossings) {
        if (crossings >= DIR_LIMIT) {
            LogLimit(*w);
            return WALK_FAILED;
        }
        float t;
        const uint32_t edge = ExitEdge(*w, &t);
        if (edge == EDGE_NONE)
            return WALK_FAILED;
        const Edge& e = w->edges[edge];
        float ex, ey;
        const PathTrapezoid& trap = *w->trap;
        if (edge == 0 || edge == 2) {
            const float lo = std::fmin(e.x, e.x + e.dx), hi = std::fmax(e.x, e.x + e.dx);
            // Clamped to the edge so that rounding cannot put the walker beside it, where
            // AcrossEdge would find no neighbour and report a wall.
            ex = std::fmin(std::fmax(w->x + w->dx * t, lo), hi);
            ey = e.y;
        } else {
            ex = w->x + t * w->dx;
            ey = w->y + t * w->dy;
            if (ey > trap.belowY || ey < trap.aboveY) {
                const bool toBelow = ey > trap.belowY;
                ex = edge == 1 ? (toBelow ? trap.belowRight : trap.aboveRight)
                               : (toBelow ? trap.belowLeft : trap.aboveLeft);
                ey = toBelow ? trap.belowY : trap.aboveY;
            }
        }
        // The exit was moved off the ray, so the distance spent is measured to the point actually
        // reached.
        if (ex != w->x + w->dx * t || ey != w->y + w->dy * t)
            t = std::sqrt((ex - w->x) * (ex - w->x) + (ey - w->y) * (ey - w->y));
        // A start slightly past the edge must not add to the distance left.
        if (t < 0.0f)
            t = 0.0f;
        if (t > w->remaining) {
            w->x += w->dx * w->remaining;
            w->y += w->dy * w->remaining;
            w->remaining = 0.0f;
            // An end point more than 1024 units outside the map rectangle is left out, yet the
            // walk still counts as done.
            if (w->x >= rect.x0 - 1024.0f && w->x < rect.x1 + 1024.0f && w->y >= rect.y0 - 1024.0f &&
                w->y < rect.y1 + 1024.0f)
                Write(w);
            return WALK_DONE;
        }
        // Position first: AcrossSide and WallPiece work from the point on the edge, not from where
        // this step began.
        w->x = ex;
        w->y = ey;
        w->remaining -= t;
        w->leftThrough = edge;
        PathTrapezoid* next;
        if (edge == 0 || edge == 2) {
            next = AcrossEdge(*w, edge, w->x);
        } else {
            uint32_t plane = w->plane;
            next = AcrossSide(*w, edge, &plane);
            if (next) {
                w->plane = plane;
                w->trap = next;
                // A portal crossing is written so that the output shows where the plane changes;
                // crossing a horizontal edge stays in the plane and adds no point.
                Write(w);
            }
        }
        if (!next) {
            Write(w);
            w->barrier = WallPiece(w->trap, w->plane, edge, w->x);
            const float bx = w->barrier.x1 - w->barrier.x0, by = w->barrier.y1 - w->barrier.y0;
            // Slides toward the end of the piece that the direction leans to; a head-on hit goes
            // to side 1.
            w->barrier.side = w->dx * bx + w->dy * by > 0.0f ? 0 : 1;
            return WALK_BARRIER;
        }
        w->trap = next;
        SetEdges(w);
        if (w->remaining <= 0.0f) {
            Write(w);
            return WALK_DONE;
        }
    }
}

// SLIDE_LEAVE hands the walker back for another straight walk; SLIDE_STOPPED ends the move with
// its last point written.
enum SlideResult { SLIDE_STOPPED, SLIDE_LEAVE, SLIDE_FAILED };

// Slides along the current barrier and around its corners until the walker leaves the wall, is
// blocked in a corner or has no distance left.
SlideResult Slide(Walker* w) {
    for (uint32_t steps = 0; steps < DIR_LIMIT; ++steps) {
        Barrier& b = w->barrier;
        const float tx = b.side == 0 ? b.x1 : b.x0, ty = b.side == 0 ? b.y1 : b.y0;
        const bool horizontal = b.edge == 0 || b.edge == 2;
        // The wall's full length is charged against the distance, so sliding at a slant is not
        // slowed. With 5 left and 20 to the corner, the walker covers a quarter of the stretch.
        const float need = horizontal ? std::fabs(tx - w->x) : std::hypot(tx - w->x, ty - w->y);
        if (need > w->remaining) {
            const float f = need > 0.0f ? w->remaining / need : 0.0f;
            w->x += (tx - w->x) * f;
            w->y = horizontal ? w->y : w->y + (ty - w->y) * f;
            w->remaining = 0.0f;
            Write(w);
            return SLIDE_STOPPED;
        }
        w->x = tx;
        w->y = ty;
        w->remaining -= need;
        if (w->remaining <= 0.0f) {
            Write(w);
            return SLIDE_STOPPED;
        }
        Barrier next;
        if (!FollowWall(w, b.trap, b.plane, b.edge, tx, ty, b.side, &next))
            return SLIDE_FAILED;
        const float nx = next.x1 - next.x0, ny = next.y1 - next.y0;
        const float len = std::sqrt(nx * nx + ny * ny);
        // A piece without length has no direction to judge, so it becomes the barrier and the next
        // round goes on from its end.
        if (len == 0.0f) {
            b = next;
            continue;
        }
        const float ux = nx / len, uy = ny / len;
        // Updated before the writes below, so the corner point carries the trapezoid and plane the
        // walker goes on in.
        w->trap = next.trap;
        w->plane = next.plane;
        // Negative means the direction points off the new piece into its trapezoid, so the wall no
        // longer holds the walker. A change of plane also ends the slide.
        if (PathCross(ux, uy, w->dx, w->dy) < 0.0f || next.plane != b.plane) {
            Write(w);
            return SLIDE_LEAVE;
        }
        // The part of the direction along the new piece in the sliding sense. Going right along
        // edge 0 with direction (0.8, 0.6) into a right side running (0, -1) gives -0.6: the
        // walker is wedged in the corner and stops.
        const float along = (w->dx * ux + w->dy * uy) * (b.side == 0 ? 1.0f : -1.0f);
        if (along <= 0.0f) {
            Write(w);
            w->remaining = 0.0f;
            return SLIDE_STOPPED;
        }
        const float ox = b.x1 - b.x0, oy = b.y1 - b.y0;
        // Pieces in one line need no point between them; only a bend is written.
        if (PathCross(ox, oy, nx, ny) != 0.0f)
            Write(w);
        b = next;
    }
    LogLimit(*w);
    return SLIDE_FAILED;
}

}  // namespace PathDirDetail

// Fills points with the path after the start; the start itself is not added. The array needs room
// for maxCount entries. In a mode other than PATH_DIR_SLIDE the move ends at the first wall. The
// count is set only at the end, so after a failure it is 0 even if points has been written to.
void PathDir(PathMap* path, const PathPoint& start, const Vec2& dir, float length, uint32_t mode,
             uint32_t maxCount, uint32_t* count, PathPoint* points) {
    using namespace PathDirDetail;
    ASSERT(path);
    ASSERT(count);
    ASSERT(points);
    *count = 0;
    PathPoint located;
    if (!PathLocate(path, start, &located))
        return;
    Walker w;
    w.path = path;
    w.start = start;
    w.out = points;
    w.maxCount = maxCount;
    w.x = located.x;
    w.y = located.y;
    w.plane = located.plane;
    w.trap = static_cast<PathTrapezoid*>(located.trapezoid);
    w.remaining = length;
    w.dx = dir.x;
    w.dy = dir.y;
    // Keeps the ray off both axes, so it is never parallel to a horizontal edge and Intersect has
    // a usable divisor there. The pair 0.999999 and 0.001 still has a length of almost exactly 1.
    // The small part becomes positive whatever its sign was.
    if (std::fabs(w.dy) < 0.001f) {
        w.dx = w.dx <= 0.0f ? -0.999999f : 0.999999f;
        w.dy = 0.001f;
    } else if (std::fabs(w.dx) < 0.001f) {
        w.dx = 0.001f;
        w.dy = w.dy <= 0.0f ? -0.999999f : 0.999999f;
    }
    SetEdges(&w);
    WalkResult result = WalkStraight(&w);
    if (result == WALK_FAILED)
        return;
    if (mode == PATH_DIR_SLIDE) {
        // A wall met in the trapezoid the walk started in stops the move there: a walker pressed
        // against a wall does not creep along it.
        const PathTrapezoid* previous = static_cast<const PathTrapezoid*>(located.trapezoid);
        // From the second round on, previous is the trapezoid of the last wall, so meeting a wall
        // there again ends the move instead of switching between walking and sliding on the spot.
        for (uint32_t passes = 0; result == WALK_BARRIER && w.remaining > 0.0f && w.trap != previous;
             ++passes) {
            if (passes >= DIR_LIMIT) {
                LogLimit(w);
                return;
            }
            previous = w.trap;
            const SlideResult slid = Slide(&w);
            if (slid == SLIDE_FAILED)
                return;
            if (slid == SLIDE_STOPPED)
                break;
            SetEdges(&w);
            // The walker comes off a wall, not through an edge, so no edge may be ruled out as its
            // exit.
            w.leftThrough = EDGE_NONE;
            result = WalkStraight(&w);
            if (result == WALK_FAILED)
                return;
        }
    }
    *count = w.written;
}
