/*
 * Finds a way across a map cut into trapezoids, where y grows from a trapezoid's above side to its
 * below side. A query locates start and goal through the plane's query graph, searches best first
 * from trapezoid to trapezoid over shared edges and open portals, and then pulls the chain found
 * into a short list of corner points with a funnel. If that fails, it walks straight towards the
 * goal with PathDir. The search, the funnel and the locating functions keep their working state in
 * the PathMap, so queries on one map must not overlap, and CleanUp has to empty the node table
 * before the next one. The query exists in a plain and a fast form, which have to offer and pop
 * nodes in the same order to give the same path.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathInt.h"

#include <bit>
#include <cmath>
#include <limits>

namespace PathFindDetail {

// Zero and negative input give 0 without the call. MathFastSqrt works in place, on the local copy.
float FastSqrt(float v) {
    if (v <= 0.0f)
        return 0.0f;
    MathFastSqrt(&v);
    return v;
}

// std::fmin and std::fmax without the library call where the answer is plain: distinct ordered
// values, or the same bits. What is left, a zero against a zero of the other sign, goes to the
// library, so the result is the same to the bit. (NaNs never come here: the coordinates of a loaded
// map are finite, the fast square root gives finite values, and a portal's crossing fraction is
// taken only when it is at least 0.)
float FastMin(float a, float b) {
    if (a < b)
        return a;
    if (b < a || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b))
        return b;
    return std::fmin(a, b);
}

float FastMax(float a, float b) {
    if (a > b)
        return a;
    if (b > a || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b))
        return b;
    return std::fmax(a, b);
}

// The lower bound is tested first, so if lo is above hi, a v below lo still gives lo.
float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Projects the point on the segment and clamps to its ends. For (3, 4) and the segment (0, 0) to
// (10, 0), s is about 30 / 100 = 0.3 and the result about 16. The reciprocal is a fast one, so the
// result may be slightly off. A segment of no length, such as the top of a triangle, leaves s at 0
// and measures to its one point.
float SegmentDistSq(float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay;
    const float len = ex * ex + ey * ey;
    float s = 0.0f;
    if (len > 0.0f) {
        float recip = len;
        MathFastRecip(&recip);
        s = Clamp(((px - ax) * ex + (py - ay) * ey) * recip, 0.0f, 1.0f);
    }
    const float dx = ax + s * ex - px, dy = ay + s * ey - py;
    return dx * dx + dy * dy;
}

// The nearest point of a segment (exact projection, clamped to its ends).
Vec2 NearestOnSegment(float px, float py, float ax, float ay, float bx, float by, float* distSq) {
    const float ex = bx - ax, ey = by - ay;
    const float len = ex * ex + ey * ey;
    const float s = len > 0.0f ? Clamp(((px - ax) * ex + (py - ay) * ey) / len, 0.0f, 1.0f) : 0.0f;
    const Vec2 q{ax + s * ex, ay + s * ey};
    *distSq = (q.x - px) * (q.x - px) + (q.y - py) * (q.y - py);
    return q;
}

// Coordinates are logged as their bits, so that a failing query can be repeated exactly: 1.0 shows
// as 0x3f800000.
void LogPoints(const char* head, const PathPoint& a, const PathPoint& b) {
    if (PathLogQuiet())
        return;
    LogMsg(LOG_PERF, "%s: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", head, PathMissionId(),
           std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(a.y), int32_t(a.plane),
           std::bit_cast<uint32_t>(b.x), std::bit_cast<uint32_t>(b.y), int32_t(b.plane));
}

// ---- Search ----

struct Search {
    PathMap* path;
    // The goal as PathLocate left it: moved onto a trapezoid if it lay just outside one, with a
    // null trapezoid if none was near.
    PathPoint goal;
    // Limits the length walked so far, g, and not g plus the estimate.
    float maxDistance;
};

// Null until the running search has reached t. The table is shared by all planes, so trapezoid ids
// must differ across the whole map, and a trapezoid has at most one node.
PathNode* NodeOf(PathMap* path, const PathTrapezoid* t) {
    return path->nodeTable[t->id];
}

// A recycled node still holds the values of an earlier search, so the caller has to set each field
// it relies on.
PathNode* NewNode(PathMap* path) {
    if (!path->freeNodes.Count())
        return new PathNode;
    PathNode* node = path->freeNodes.Top();
    path->freeNodes.SetCountFewer(path->freeNodes.Count() - 1);
    return node;
}

// The estimate of the rest of the way: the distance to the nearer of the trapezoid's two
// horizontal sides, a hair less when the goal lies level with it.
template <class Open>
float Estimate(const Search* s, const PathTrapezoid* n) {
    // The goal's x is clamped onto each horizontal side. With the goal at (0, 0) and sides from x
    // 10 to 50 at y 20 and 30, the distances are about 22.4 and 31.6, and h is 22.4. A goal lying
    // on a side gives h = -0.01, so the estimate can be just below zero.
    const float gx = s->goal.x, gy = s->goal.y;
    const float bx = Clamp(gx, n->belowLeft, n->belowRight) - gx, by = n->belowY - gy;
    const float ax = Clamp(gx, n->aboveLeft, n->aboveRight) - gx, ay = n->aboveY - gy;
    float h = Open::Min(FastSqrt(bx * bx + by * by), FastSqrt(ax * ax + ay * ay));
    if (n->aboveY <= gy && gy <= n->belowY)
        h -= 0.01f;
    return h;
}

// The plain open list: the shared priority queue.
struct PlainOpen {
    static float Min(float a, float b) { return std::fmin(a, b); }
    // Offers n a way through from. The cost g is from's own plus the straight line between the two
    // entry points, and the queue hands out the greatest value first, so the priority is the
    // negated cost. With from->g 10, entries (3, 4) apart and an estimate of 20, g is 15 and the
    // priority -35.
    static void Offer(Search* s, PathNode* from, PathTrapezoid* n, const PathPoint& entry) {
        PathMap* path = s->path;
        PathNode* node = NodeOf(path, n);
        if (node && node->closed)
            return;
        const float ex = entry.x - from->entry.x, ey = entry.y - from->entry.y;
        const float g = from->g + FastSqrt(ex * ex + ey * ey);
        // Written as a negated less-than, so that a NaN is refused along with a way that is too
        // long.
        if (!(g < s->maxDistance))
            return;
        const float priority = -(g + Estimate<PlainOpen>(s, n));
        // Only a strictly better old way stays. An equal offer replaces the node's parent and
        // entry, and FastOpen has to do the same to give the same path.
        if (node && node->link.m_value > priority)
            return;
        if (!node) {
            node = NewNode(path);
            path->nodeTable[n->id] = node;
            path->nodes.Add(node);
        } else if (node->link.IsLinked()) {
            // The node leaves the queue before its priority changes, since the queue's order rests
            // on that value.
            path->open.Remove(node->link.Index());
        }
        node->closed = 0;
        node->g = g;
        node->link.m_value = priority;
        node->parent = from;
        node->next = nullptr;
        node->entry = entry;
        // Expand, Build and CleanUp all get from a node to its trapezoid through this field, so it
        // has to be set in each node of path->nodes.
        node->entry.trapezoid = n;
        path->open.Insert(node);
    }
    static void Push(PathMap* path, PathNode* node) { path->open.Insert(node); }
    static PathNode* Pop(PathMap* path) { return path->open.Pop(); }
};

// The fast open list: a binary heap of (priority, node) that sifts exactly as the shared queue
// does, so that equal priorities leave in the same order, without its indirect compares; it keeps
// its array between searches, and a node keeps its estimate, which depends on the goal alone.
struct FastOpen {
    static float Min(float a, float b) { return FastMin(a, b); }
    static void Place(PathHeapEntry* heap, uint32_t index, const PathHeapEntry& e) { heap[index] = e; }
    // Moves a hole up and writes e once at the end. An entry at index 4 is compared with its
    // parents at 1 and then 0. It passes a parent only when strictly greater, so an equal one that
    // was there first stays above it.
    static void SiftUp(PathHeapEntry* heap, PathHeapEntry e, uint32_t index) {
        while (index) {
            const uint32_t parent = (index - 1) / 2;
            if (!(e.priority > heap[parent].priority))
                break;
            Place(heap, index, heap[parent]);
            index = parent;
        }
        Place(heap, index, e);
    }
    static void SiftDown(PathHeapEntry* heap, uint32_t count, PathHeapEntry e, uint32_t index) {
        for (;;) {
            const uint32_t left = 2 * index + 1;
            if (left >= count)
                break;
            uint32_t child = left;
            // On a tie between the children the left one is taken.
            if (left + 1 < count && heap[left + 1].priority > heap[left].priority)
                child = left + 1;
            // Unlike SiftUp, e also goes down past a child of equal priority. Loosening or
            // tightening any of these compares changes which of two equal nodes leaves first, and
            // with it the path.
            if (e.priority > heap[child].priority)
                break;
            Place(heap, index, heap[child]);
            index = child;
        }
        Place(heap, index, e);
    }
    [[gnu::always_inline]] static void Push(PathMap* path, PathNode* node) {
        const PathHeapEntry e{node->link.m_value, node};
        const uint32_t index = path->heap.Add(e);
        SiftUp(path->heap.Ptr(), e, index);
    }
    // Fills the gap with the heap's last entry, which may have to move either way. With priorities
    // -1, -10, -2, -11, -12, -3, removing index 3 puts -3 there; it beats its parent -10 and goes
    // up to index 1.
    static PathNode* Remove(PathMap* path, uint32_t index) {
        PathHeapEntry* heap = path->heap.Ptr();
        PathNode* node = heap[index].node;
        const PathHeapEntry last = path->heap.Pop();
        const uint32_t count = path->heap.Count();
        // The entry removed was itself the last one, so no gap is left.
        if (index == count)
            return node;
        if (index > 0 && last.priority > heap[(index - 1) / 2].priority)
            SiftUp(heap, last, index);
        else
            SiftDown(heap, count, last, index);
        return node;
    }
    // Index 0 holds the greatest priority, which is the lowest cost. Null for an empty heap ends
    // the loop in Find.
    static PathNode* Pop(PathMap* path) { return path->heap.Count() ? Remove(path, 0) : nullptr; }
    // An offer to n, whose node (null when it has none yet) is known not to be closed.
    [[gnu::always_inline]] static void Offer(Search* s, PathNode* from, PathNode* node, PathTrapezoid* n,
                                             const PathPoint& entry) {
        // The same steps, limits and tie rules as PlainOpen::Offer; a change to one is needed in
        // the other.
        PathMap* path = s->path;
        const float ex = entry.x - from->entry.x, ey = entry.y - from->entry.y;
        const float g = from->g + FastSqrt(ex * ex + ey * ey);
        if (!(g < s->maxDistance))
            return;
        const float h = node ? node->h : Estimate<FastOpen>(s, n);
        const float priority = -(g + h);
        if (node && node->link.m_value > priority)
            return;
        if (!node) {
            node = NewNode(path);
            path->nodeTable[n->id] = node;
            path->nodes.Add(node);
            // Stored at a node's first offer and read again at each later one, which saves the two
            // square roots.
            node->h = h;
        } else {
            // A node that is not closed is in the heap. Nodes move on every sift, but are looked
            // for only when a better way to them turns up, so they do not note their place.
            const PathHeapEntry* heap = path->heap.Ptr();
            const uint32_t count = path->heap.Count();
            uint32_t index = 0;
            while (index < count && heap[index].node != node)
                ++index;
            ASSERT(index < count);
            // Removing the old entry and pushing a new one, rather than sifting it in place,
            // repeats what the shared queue does and so keeps the order of equals.
            if (index < count)
                Remove(path, index);
        }
        node->closed = 0;
        node->g = g;
        node->link.m_value = priority;
        node->parent = from;
        node->next = nullptr;
        node->entry = entry;
        node->entry.trapezoid = n;
        Push(path, node);
    }
    // For callers that have not passed the node along: looks it up and refuses a closed one, as
    // the other overload expects.
    static void Offer(Search* s, PathNode* from, PathTrapezoid* n, const PathPoint& entry) {
        PathNode* node = NodeOf(s->path, n);
        if (!node || !node->closed)
            Offer(s, from, node, n, entry);
    }
};

template <class Open>
void OfferEdge(Search* s, PathNode* from, PathTrapezoid* n, float y, float lo, float hi) {
    // Picks where the way enters n on the shared edge at y, between lo and hi. The line from the
    // entry to the goal decides: from (0, 0) to (10, 10) it meets y = 4 at x = 4, and with lo 6
    // that becomes 6.
    const PathPoint& e = from->entry;
    float x;
    float sLine = -1.0f;
    if (e.y != s->goal.y)
        sLine = (y - e.y) / (s->goal.y - e.y);
    // A negative sLine means that the edge lies behind the entry, or that entry and goal are
    // level. Then x is mostly the nearest point to the entry, drawn a tenth towards the goal:
    // entry x 0, goal x 20 and the edge 2..8 give 0.9 * 2 + 0.1 * 8 = 2.6. The factor stays
    // written as 1.0f - 0.9f, as its float value is not that of 0.1f and FastOfferSide must round
    // alike.
    if (sLine >= 0.0f)
        x = Clamp(e.x + sLine * (s->goal.x - e.x), lo, hi);
    else
        x = 0.9f * Clamp(e.x, lo, hi) + (1.0f - 0.9f) * Clamp(s->goal.x, lo, hi);
    // Edge neighbours lie in the same plane, so the entry's plane carries over.
    Open::Offer(s, from, n, PathPoint{x, y, e.plane, n});
}

// The side segment t and m share across a portal, from the lower below y to the higher above y;
// false when they do not overlap.
bool PortalSegment(const PathTrapezoid& t, const PathTrapezoid& m, bool leftSide, Vec2* a, Vec2* b) {
    // The trapezoids lie side by side, so the left side of t faces the right side of m, and the
    // other way round.
    const float tBelowX = leftSide ? t.belowLeft : t.belowRight,
                tAboveX = leftSide ? t.aboveLeft : t.aboveRight;
    const float mBelowX = leftSide ? m.belowRight : m.belowLeft,
                mAboveX = leftSide ? m.aboveRight : m.aboveLeft;
    *a = t.belowY <= m.belowY ? Vec2{tBelowX, t.belowY} : Vec2{mBelowX, m.belowY};
    *b = t.aboveY >= m.aboveY ? Vec2{tAboveX, t.aboveY} : Vec2{mAboveX, m.aboveY};
    // With t from y 0 to 10 and m from 4 to 20, a is at y 10 on t and b at y 4 on m. Trapezoids
    // that touch in one point count as overlapping, so the segment can have no length.
    return !(b->y > a->y);
}

template <class Open>
void OfferPortal(Search* s, PathNode* from, PathTrapezoid* t, uint16_t number, bool leftSide) {
    PathMap* path = s->path;
    const PathPlane& plane = path->staticData->map[from->entry.plane];
    const PathPortal* portal = PathPortalOf(plane, number);
    if (!portal || !PathPortalOpen(path, *portal))
        return;
    // PathPortalOpen has made sure that the pair is there. Its list holds the trapezoids on the
    // other side, and those that share part of t's side get an offer.
    const PathPortal* pair = portal->pair;
    const PathPoint& e = from->entry;
    for (uint32_t i = 0; i < pair->listCount; ++i) {
        PathTrapezoid* m = pair->list[i];
        const PathNode* node = NodeOf(path, m);
        if (node && node->closed)
            continue;
        Vec2 a, b;
        if (!PortalSegment(*t, *m, leftSide, &a, &b))
            continue;
        const float vx = b.x - a.x, vy = b.y - a.y;
        const float dx = s->goal.x - e.x, dy = s->goal.y - e.y;
        const float denom = PathCross(dx, dy, vx, vy);
        float sSeg = -1.0f;
        if (denom != 0.0f) {
            // Solves e + u * d = a + w * v, where d leads to the goal and v along the segment. For
            // e (0, 5), the goal (10, 5), a (4, 10) and b (4, 0), denom is -100, u is 0.4 and w
            // 0.5, which gives the entry (4, 5).
            const float u = PathCross(a.x - e.x, a.y - e.y, vx, vy) / denom;
            const float w = PathCross(a.x - e.x, a.y - e.y, dx, dy) / denom;
            // Past the far end, w is cut to 1. A crossing behind the entry or before a leaves sSeg
            // negative, as a parallel line does.
            if (u >= 0.0f && w >= 0.0f)
                sSeg = Open::Min(w, 1.0f);
        }
        // The same blend of nine parts entry and one part goal as in OfferEdge. A segment with no
        // length leaves both at 0, so the entry is a.
        if (sSeg < 0.0f) {
            const float len = vx * vx + vy * vy;
            float se = 0.0f, sg = 0.0f;
            if (len > 0.0f) {
                se = Clamp(((e.x - a.x) * vx + (e.y - a.y) * vy) / len, 0.0f, 1.0f);
                sg = Clamp(((s->goal.x - a.x) * vx + (s->goal.y - a.y) * vy) / len, 0.0f, 1.0f);
            }
            sSeg = 0.9f * se + (1.0f - 0.9f) * sg;
        }
        // The entry takes the plane of the portal's other half; this is where a search changes
        // planes.
        Open::Offer(s, from, m, PathPoint{a.x + sSeg * vx, a.y + sSeg * vy, pair->plane, m});
    }
}

// The order of the offers, below, above, left, right, decides between equal priorities, so
// FastExpand has to keep to it.
void Expand(Search* s, PathNode* node) {
    PathTrapezoid* t = static_cast<PathTrapezoid*>(node->entry.trapezoid);
    for (PathTrapezoid* n : t->below)
        if (n)
            OfferEdge<PlainOpen>(s, node, n, t->belowY, std::fmax(t->belowLeft, n->aboveLeft),
                                 std::fmin(t->belowRight, n->aboveRight));
    for (PathTrapezoid* n : t->above)
        if (n)
            OfferEdge<PlainOpen>(s, node, n, t->aboveY, std::fmax(t->aboveLeft, n->belowLeft),
                                 std::fmin(t->aboveRight, n->belowRight));
    OfferPortal<PlainOpen>(s, node, t, t->portalLeft, true);
    OfferPortal<PlainOpen>(s, node, t, t->portalRight, false);
}

// One side's offers in the fast form. Closed neighbours are passed over before their entry points
// are worked out, and the line to the goal meets the side's y once for both of its neighbours.
template <bool kBelow>
[[gnu::always_inline]] inline void FastOfferSide(Search* s, PathNode* node, const PathTrapezoid* t) {
    PathMap* path = s->path;
    const PathPoint& e = node->entry;
    const float gx = s->goal.x, gy = s->goal.y;
    const float y = kBelow ? t->belowY : t->aboveY;
    // Stays -1 when the entry and the goal are level, which selects the blend, as in OfferEdge.
    float sLine = -1.0f, lineX = 0.0f;
    bool crossed = false;
    for (PathTrapezoid* n : kBelow ? t->below : t->above) {
        if (!n)
            continue;
        PathNode* other = NodeOf(path, n);
        if (other && other->closed)
            continue;
        const float lo = kBelow ? FastMax(t->belowLeft, n->aboveLeft) : FastMax(t->aboveLeft, n->belowLeft);
        const float hi =
            kBelow ? FastMin(t->belowRight, n->aboveRight) : FastMin(t->aboveRight, n->belowRight);
        // Done at the first neighbour still open, so a side whose neighbours are all closed costs
        // no division.
        if (!crossed) {
            if (e.y != gy)
                sLine = (y - e.y) / (gy - e.y);
            if (sLine >= 0.0f)
                lineX = e.x + sLine * (gx - e.x);
            crossed = true;
        }
        float x;
        if (sLine >= 0.0f)
            x = Clamp(lineX, lo, hi);
        else
            x = 0.9f * Clamp(e.x, lo, hi) + (1.0f - 0.9f) * Clamp(gx, lo, hi);
        // The node found above is passed on, which spares Offer a second look in the table.
        FastOpen::Offer(s, node, other, n, PathPoint{x, y, e.plane, n});
    }
}

// The same offers in the same order as Expand.
void FastExpand(Search* s, PathNode* node) {
    PathTrapezoid* t = static_cast<PathTrapezoid*>(node->entry.trapezoid);
    FastOfferSide<true>(s, node, t);
    FastOfferSide<false>(s, node, t);
    if (t->portalLeft != PATH_PORTAL_NONE)
        OfferPortal<FastOpen>(s, node, t, t->portalLeft, true);
    if (t->portalRight != PATH_PORTAL_NONE)
        OfferPortal<FastOpen>(s, node, t, t->portalRight, false);
}

// Empties only the table slots this search filled, so the cost follows the nodes reached and not
// the size of the map. The nodes go to freeNodes for NewNode to use again. Both open lists are
// emptied, whichever form ran.
void CleanUp(PathMap* path) {
    path->open.Clear();
    path->heap.SetCountFewer(0);
    path->popped.SetCountFewer(0);
    for (PathNode* node : path->nodes) {
        path->nodeTable[static_cast<PathTrapezoid*>(node->entry.trapezoid)->id] = nullptr;
        path->freeNodes.Add(node);
    }
    path->nodes.Clear();
    path->crossings.Clear();
}

// ---- Funnel ----

struct FunnelPoint {
    PathPoint point;
    // How many entries path->crossings held when this point was taken. If the point becomes the
    // apex, later crossings belong to the next leg and are cut off.
    uint32_t crossings;
};

struct Builder {
    PathMap* path = nullptr;
    // Starts at infinity, so that the first point written cannot count as a repeat.
    PathPoint last{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0xFFFFFFFF,
                   nullptr};
    PathPoint* out = nullptr;
    uint32_t written = 0;
    uint32_t maxCount = 0;
};

// Adds a point unless it repeats the last one. The same x and y on another plane replace the last
// point, so that the plane entered is the one reported.
void Write(Builder* b, const PathPoint& q) {
    if (q.x == b->last.x && q.y == b->last.y && q.plane == b->last.plane)
        return;
    if (b->written && b->out[b->written - 1].x == q.x && b->out[b->written - 1].y == q.y) {
        b->out[b->written - 1] = q;
        b->last = q;
        return;
    }
    // Once the buffer is full, further places are dropped without notice, so a long path is cut at
    // its far end.
    if (b->written >= b->maxCount)
        return;
    b->out[b->written++] = q;
    b->last = q;
}

// Writes the leg from apex to q. Each portal crossed on the way gets a point where the leg cuts
// it, carrying the plane entered there; this can be done only now, as the leg's direction was not
// known when the crossing was noted.
void Emit(Builder* b, const PathPoint& apex, const PathPoint& q) {
    const float dx = q.x - apex.x, dy = q.y - apex.y;
    for (const PathCrossing& c : b->path->crossings) {
        float px = c.x, py = c.y;
        const float denom = PathCross(c.dx, c.dy, dx, dy);
        if ((c.dx != 0.0f || c.dy != 0.0f) && denom != 0.0f) {
            // How far along the crossing the leg cuts it: for the crossing (4, 10) + s * (0, -10)
            // and a leg from (0, 5) to (10, 5), s is 50 / 100 = 0.5, the point (4, 5). Beyond the
            // ends by more than 0.01 the nearer end is used, and a parallel leg takes the start.
            const float s = PathCross(apex.x - c.x, apex.y - c.y, dx, dy) / denom;
            if (s > 1.01f) {
                px = c.x + c.dx;
                py = c.y + c.dy;
            } else if (s >= -0.01f) {
                px = c.x + s * c.dx;
                py = c.y + s * c.dy;
            }
        }
        Write(b, PathPoint{px, py, c.plane, c.trapezoid});
    }
    // These crossings are written out, and the next leg starts with none.
    b->path->crossings.Clear();
    Write(b, q);
}

// Whether n is in the list of the pair of a portal of t; the pair when it is.
const PathPortal* PortalTo(const PathMap* path, uint32_t plane, uint16_t number, const PathTrapezoid* n) {
    const PathPortal* portal = PathPortalOf(path->staticData->map[plane], number);
    if (!portal || !portal->pair)
        return nullptr;
    // What comes back is t's own portal and not its pair; Build reads the plane it leads to from
    // otherPlane.
    for (uint32_t i = 0; i < portal->pair->listCount; ++i)
        if (portal->pair->list[i] == n)
            return portal;
    return nullptr;
}

// The funnel's tolerant cross product; the fast form answers the common case, a cross at least 1
// in size, without the call. A zero vector gives a zero cross there and goes to the call; only a
// product of an infinite point can differ, NaN for 0, and the funnel compares the result with 0
// alone, where the two agree.
template <bool kFast>
[[gnu::always_inline]] inline float Tolerant(float ax, float ay, float bx, float by) {
    if constexpr (kFast) {
        const float c = ax * by - bx * ay;
        if (!(std::fabs(c) < 1.0f))
            return c;
        // A zero cross, of a zero vector or not, is zero there too.
        if (c == 0.0f)
            return 0.0f;
    }
    return PathCrossTolerant(ax, ay, bx, by);
}

template <bool kFast>
float SideMax(float a, float b) {
    return kFast ? FastMax(a, b) : std::fmax(a, b);
}

template <bool kFast>
float SideMin(float a, float b) {
    return kFast ? FastMin(a, b) : std::fmin(a, b);
}

template <bool kFast>
uint32_t Build(PathMap* path, const PathPoint& start, const PathPoint& goal, PathNode* goalNode,
               uint32_t maxCount, PathPoint* out) {
    // The search links nodes from the goal back to the start. This sets next the other way, so
    // that the walk can go forward; the start's node, which has no parent, ends the loop.
    for (PathNode* n = goalNode; n->parent; n = n->parent)
        n->parent->next = n;
    Builder b;
    b.path = path;
    b.out = out;
    b.maxCount = maxCount;
    PathPoint apex = start;
    FunnelPoint left{start, 0}, right{start, 0};
    // The funnel's two sides, as vectors from the apex. Zero means that a side is not set, and a
    // zero vector lets the next edge set it freely.
    Vec2 vLeft{0, 0}, vRight{0, 0};
    uint32_t plane = start.plane;
    PathNode* cur = NodeOf(path, static_cast<const PathTrapezoid*>(start.trapezoid));
    path->crossings.Clear();
    uint32_t steps = 0;

    // Makes a side point the apex and resumes the walk at its node.
    auto restartAt = [&](const FunnelPoint& p, bool resume) {
        // Emit needs both ends of the leg, so the old apex is kept before it is overwritten.
        const PathPoint oldApex = apex;
        apex = p.point;
        left = right = p;
        // The point names the trapezoid behind its edge, so the walk goes on from there and passes
        // the edges after it again, seen from the new apex.
        if (resume)
            cur = NodeOf(path, static_cast<const PathTrapezoid*>(p.point.trapezoid));
        if (path->crossings.Count() > p.crossings)
            path->crossings.SetCountFewer(p.crossings);
        Emit(&b, oldApex, apex);
        // Opens the funnel again, so the next edge sets both sides anew.
        vLeft = vRight = Vec2{0, 0};
        plane = apex.plane;
    };

    for (;;) {
        // Restarts send the walk back, so its length is capped. The 0 returned counts as an answer
        // in Find, which then does not try PathDir.
        if (++steps > 3000) {
            LogPoints("PathFind", start, goal);
            return 0;
        }
        if (!cur)
            return b.written;
        if (cur == goalNode || !cur->next) {
            const Vec2 v{goal.x - apex.x, goal.y - apex.y};
            // In the last trapezoid the goal is tested against both sides. With the left side (-1,
            // 1), a goal at (-3, 1) from the apex gives a cross of -2: it lies outside, so the way
            // has to bend round the left point first.
            if (Tolerant<kFast>(v.x, v.y, vLeft.x, vLeft.y) < 0.0f) {
                restartAt(left, true);
                continue;
            }
            if (Tolerant<kFast>(v.x, v.y, vRight.x, vRight.y) > 0.0f) {
                restartAt(right, true);
                continue;
            }
            Emit(&b, apex, goal);
            return b.written;
        }
        const PathTrapezoid* t = static_cast<const PathTrapezoid*>(cur->entry.trapezoid);
        PathTrapezoid* n = static_cast<PathTrapezoid*>(cur->next->entry.trapezoid);
        Vec2 l, r;
        if (n == t->below[0] || n == t->below[1]) {
            l = {SideMax<kFast>(t->belowLeft, n->aboveLeft), t->belowY};
            r = {SideMin<kFast>(t->belowRight, n->aboveRight), t->belowY};
        } else if (n == t->above[0] || n == t->above[1]) {
            // Left and right are meant along the direction of travel, so going up through the
            // above side swaps the ends used for the below side.
            l = {SideMin<kFast>(t->aboveRight, n->belowRight), t->aboveY};
            r = {SideMax<kFast>(t->aboveLeft, n->belowLeft), t->aboveY};
        } else {
            const PathPortal* portal = PortalTo(path, plane, t->portalRight, n);
            const bool rightSide = portal != nullptr;
            if (!portal)
                portal = PortalTo(path, plane, t->portalLeft, n);
            if (!portal) {
                if (!PathLogQuiet())
                    LogMsg(LOG_PERF, "Next pathing trapezoid not found");
                return b.written;
            }
            Vec2 p1, p2;
            PortalSegment(*t, *n, !rightSide, &p1, &p2);
            // Leaving to the right, the lower end p1 is on the left hand; leaving to the left, it
            // is on the right hand.
            l = rightSide ? p1 : p2;
            r = rightSide ? p2 : p1;
            plane = portal->otherPlane;
            // The crossing is added before the count is taken below, so that a corner on this very
            // portal is written together with its change of plane.
            path->crossings.Add(PathCrossing{p1.x, p1.y, p2.x - p1.x, p2.y - p1.y, plane, n});
        }
        const uint32_t crossCount = path->crossings.Count();
        const Vec2 vl{l.x - apex.x, l.y - apex.y}, vr{r.x - apex.x, r.y - apex.y};
        FunnelPoint newLeft = left, newRight = right;
        Vec2 newVLeft = vLeft, newVRight = vRight;
        // A side moves only inwards or along itself: against the left side (-1, 1), an edge end at
        // (0, 1) gives 1 and is taken, while (-3, 1) gives -2 and the old side stays.
        if (!(Tolerant<kFast>(vl.x, vl.y, vLeft.x, vLeft.y) < 0.0f)) {
            newLeft = {PathPoint{l.x, l.y, plane, n}, crossCount};
            newVLeft = vl;
        }
        if (!(Tolerant<kFast>(vr.x, vr.y, vRight.x, vRight.y) > 0.0f)) {
            newRight = {PathPoint{r.x, r.y, plane, n}, crossCount};
            newVRight = vr;
        }
        const bool leftSet = vLeft.x != 0.0f || vLeft.y != 0.0f;
        // The sides have crossed, so no straight line from the apex passes both, and a corner has
        // to become the new apex.
        if (leftSet && Tolerant<kFast>(newVLeft.x, newVLeft.y, newVRight.x, newVRight.y) > 0.0f) {
            // The left side stood still, so the right one swung over it and the way bends at the
            // left point.
            if (left.point.x == newLeft.point.x && left.point.y == newLeft.point.y) {
                restartAt(left, true);
            } else if (right.point.x != newRight.point.x || right.point.y != newRight.point.y) {
                // Both sides moved in this step. The shorter new side picks which old corner
                // becomes the apex, the right one on a tie, and the walk stays at this node to
                // take the same edge again.
                const float dl = newVLeft.x * newVLeft.x + newVLeft.y * newVLeft.y;
                const float dr = newVRight.x * newVRight.x + newVRight.y * newVRight.y;
                restartAt(dl < dr ? left : right, false);
            } else {
                restartAt(right, true);
            }
            continue;
        }
        // Taken over only now, because the restarts above need the corners as they were before
        // this step.
        left = newLeft;
        right = newRight;
        vLeft = newVLeft;
        vRight = newVRight;
        cur = cur->next;
    }
}

}  // namespace PathFindDetail

// Positive when b lies from a as +y lies from +x: (1, 0) and (0, 1) give 1.
float PathCross(float ax, float ay, float bx, float by) {
    return ax * by - bx * ay;
}

// Treats nearly parallel vectors as parallel. Below 0.01 the cross counts as 0; up to 1 the sine
// of the angle decides. (100, 0) and (50, 0.005) have a cross of 0.5 but a sine of 0.0001, so the
// answer is 0, while (1, 0) and (0.5, 0.5) keep their 0.5. The zero vectors go first, before any
// division by a length.
float PathCrossTolerant(float ax, float ay, float bx, float by) {
    if ((ax == 0.0f && ay == 0.0f) || (bx == 0.0f && by == 0.0f))
        return 0.0f;
    const float c = PathCross(ax, ay, bx, by);
    if (std::fabs(c) < 0.01f)
        return 0.0f;
    if (std::fabs(c) < 1.0f) {
        const float la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
        const float unit = PathCross(ax / la, ay / la, bx / lb, by / lb);
        if (unit > -0.01f && unit < 0.01f)
            return 0.0f;
    }
    return c;
}

// Switching a plane off closes the portals that lead into it, through the map's own planeFlags and
// without touching the portals.
bool PathPortalOpen(const PathMap* path, const PathPortal& portal) {
    // A portal whose other half is missing from the map is a wall.
    return portal.pair && !(portal.flags & PATH_PORTAL_FLAG_BLOCKED) &&
           !(path->planeFlags[portal.otherPlane] & PATH_PLANE_FLAG_OFF);
}

// Points on the horizontal sides are outside, points on the slanted sides inside. The slanted
// sides run from the below corner to the above one: in a square from 0 to 10, the point (3, 5)
// gives 30 for the left side and -70 for the right, and both pass.
bool PathTrapezoidContains(const PathTrapezoid& t, float x, float y) {
    if (!(y > t.aboveY && y < t.belowY))
        return false;
    if (PathCross(t.aboveLeft - t.belowLeft, t.aboveY - t.belowY, x - t.belowLeft, y - t.belowY) < 0.0f)
        return false;
    return !(PathCross(t.aboveRight - t.belowRight, t.aboveY - t.belowY, x - t.belowRight, y - t.belowY) >
             0.0f);
}

// Zero inside, otherwise the least of the distances to the four sides, squared.
float PathTrapezoidDistSq(const PathTrapezoid& t, float x, float y) {
    using PathFindDetail::SegmentDistSq;
    if (PathTrapezoidContains(t, x, y))
        return 0.0f;
    float d = SegmentDistSq(x, y, t.belowLeft, t.belowY, t.belowRight, t.belowY);
    d = std::fmin(d, SegmentDistSq(x, y, t.belowRight, t.belowY, t.aboveRight, t.aboveY));
    d = std::fmin(d, SegmentDistSq(x, y, t.aboveRight, t.aboveY, t.aboveLeft, t.aboveY));
    return std::fmin(d, SegmentDistSq(x, y, t.aboveLeft, t.aboveY, t.belowLeft, t.belowY));
}

// Walks the plane's query graph down to a trapezoid, without a check that it contains the point.
// Branches wait on a stack in the map, and null children are skipped; the answer is null for an
// unknown plane or when all branches run out.
PathTrapezoid* PathFindTrapezoid(PathMap* path, const PathPoint& p) {
    const TArray<PathPlane>& planes = path->staticData->map;
    if (p.plane >= planes.Count())
        return nullptr;
    TArray<const PathQueryNode*>& stack = path->nodeStack;
    stack.Clear();
    stack.Add(planes[p.plane].root);
    for (uint32_t taken = 0; stack.Count();) {
        // Counts the nodes taken off the stack, null ones included, and gives up at the limit.
        if (++taken >= PATH_LOCATE_LIMIT) {
            LogMsg(LOG_PERF, "Path: FindTrapezoid loop count exceeded");
            stack.Clear();
            return nullptr;
        }
        const PathQueryNode* node = stack.Top();
        stack.SetCountFewer(stack.Count() - 1);
        if (!node)
            continue;
        if (node->type == PATH_SINK_NODE) {
            stack.Clear();
            return node->trapezoid;
        }
        if (node->type == PATH_Y_NODE) {
            const float dy = p.y - node->y;
            const float dx = p.x - node->x;
            // Points are ordered by y and then by x, so a point level with the node still has a
            // clear side.
            if (dy > 0.0f || (dy == 0.0f && dx > 0.0f)) {
                stack.Add(node->child[0]);
            } else if (dy < 0.0f || dx < 0.0f) {
                stack.Add(node->child[1]);
            } else {
                // The very same point could belong to either side. The stack hands out the last
                // one added, so child 0 is tried first and child 1 only if that leads nowhere.
                stack.Add(node->child[1]);
                stack.Add(node->child[0]);
            }
            continue;
        }
        ASSERT(node->type == PATH_X_NODE);
        // The sign tells on which side of the node's line the point lies. On the line both sides
        // are kept, and here child 1 is tried first.
        const float c = (p.y - node->y) * node->dx - (p.x - node->x) * node->dy;
        if (c > 0.0f) {
            stack.Add(node->child[1]);
        } else if (c < 0.0f) {
            stack.Add(node->child[0]);
        } else {
            stack.Add(node->child[0]);
            stack.Add(node->child[1]);
        }
    }
    return nullptr;
}

// Finds the trapezoid that holds the point or, failing that, the nearest one closer than
// PATH_BUFFER_BAND. It goes down both sides of a split that the point is within the band of.
PathTrapezoid* PathFindBufferTrapezoid(PathMap* path, const PathPoint& p) {
    const TArray<PathPlane>& planes = path->staticData->map;
    if (p.plane >= planes.Count())
        return nullptr;
    // A node counts as seen when it carries the current stamp, so nothing has to be cleared
    // between queries. When the stamp wraps to 0, old marks could match again, so they are all
    // wiped and counting restarts at 1.
    if (++path->seenStamp == 0) {
        for (uint32_t& seen : path->nodeSeen)
            seen = 0;
        path->seenStamp = 1;
    }
    const uint32_t stamp = path->seenStamp;
    uint32_t* seen = path->nodeSeen.Ptr();
    TArray<const PathQueryNode*>& stack = path->nodeStack;
    stack.Clear();
    stack.Add(planes[p.plane].root);
    PathTrapezoid* best = nullptr;
    float bestDist = PATH_BUFFER_BAND * PATH_BUFFER_BAND;
    for (uint32_t taken = 0; stack.Count();) {
        if (++taken >= PATH_LOCATE_LIMIT) {
            LogMsg(LOG_PERF, "Path: FindBufferTrapezoid loop count exceeded");
            stack.Clear();
            return nullptr;
        }
        const PathQueryNode* node = stack.Top();
        stack.SetCountFewer(stack.Count() - 1);
        // Several branches can lead to the same node, and one visit is enough.
        if (!node || seen[node->id] == stamp)
            continue;
        seen[node->id] = stamp;
        if (node->type == PATH_Y_NODE) {
            const float dy = p.y - node->y;
            if (dy > PATH_BUFFER_BAND) {
                stack.Add(node->child[0]);
            } else {
                stack.Add(node->child[1]);
                if (dy >= -PATH_BUFFER_BAND)
                    stack.Add(node->child[0]);
            }
        } else if (node->type == PATH_X_NODE) {
            const float c = (p.y - node->y) * node->dx - (p.x - node->x) * node->dy;
            float inv = node->dx * node->dx + node->dy * node->dy;
            float dist = 0.0f;
            if (inv > 0.0f) {
                // c grows with the length of the node's direction vector; dividing by that length
                // makes it a distance that can be compared with the band. Without a direction,
                // dist stays 0 and both sides are searched.
                MathFastInvSqrt(&inv);
                dist = c * inv;
            }
            if (dist > PATH_BUFFER_BAND) {
                stack.Add(node->child[1]);
            } else {
                stack.Add(node->child[0]);
                if (dist >= -PATH_BUFFER_BAND)
                    stack.Add(node->child[1]);
            }
        } else {
            ASSERT(node->type == PATH_SINK_NODE);
            const float d = PathTrapezoidDistSq(*node->trapezoid, p.x, p.y);
            // Nothing can be nearer than 0, so the search stops here.
            if (d == 0.0f) {
                best = node->trapezoid;
                break;
            }
            if (d < bestDist) {
                bestDist = d;
                best = node->trapezoid;
            }
        }
    }
    stack.Clear();
    return best;
}

// If no trapezoid is near, out still holds p, with a null trapezoid; Find relies on this for a
// goal off the map. A point inside a trapezoid comes back unmoved, any other on the nearest side
// of the buffer trapezoid.
PathTrapezoid* PathLocate(PathMap* path, const PathPoint& p, PathPoint* out) {
    using PathFindDetail::NearestOnSegment;
    *out = p;
    out->trapezoid = nullptr;
    PathTrapezoid* t = PathFindTrapezoid(path, p);
    if (t) {
        out->trapezoid = t;
        return t;
    }
    t = PathFindBufferTrapezoid(path, p);
    if (!t)
        return nullptr;
    float bl = t->belowLeft, br = t->belowRight, al = t->aboveLeft, ar = t->aboveRight;
    float d, bestD;
    // The horizontal sides are measured first, with their full length. A later side wins only when
    // strictly nearer.
    Vec2 best = NearestOnSegment(p.x, p.y, bl, t->belowY, br, t->belowY, &bestD);
    const Vec2 above = NearestOnSegment(p.x, p.y, ar, t->aboveY, al, t->aboveY, &d);
    if (d < bestD) {
        bestD = d;
        best = above;
    }
    // Points snapped onto a side stay 0.01 inside the corners, so that they lie in this trapezoid.
    if (br - bl >= 0.02f) {
        bl += 0.01f;
        br -= 0.01f;
    }
    if (ar - al >= 0.02f) {
        al += 0.01f;
        ar -= 0.01f;
    }
    const Vec2 rightSide = NearestOnSegment(p.x, p.y, br, t->belowY, ar, t->aboveY, &d);
    if (d < bestD) {
        bestD = d;
        best = rightSide;
    }
    const Vec2 leftSide = NearestOnSegment(p.x, p.y, bl, t->belowY, al, t->aboveY, &d);
    if (d < bestD)
        best = leftSide;
    out->x = best.x;
    out->y = best.y;
    out->trapezoid = t;
    return t;
}

namespace PathFindDetail {

// The whole query. The plain form notes the trapezoid nearest the goal at every pop; the fast one
// keeps the pop order and looks for it only when the goal was not reached.
template <class Open, bool kFast>
void Find(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance, uint32_t maxCount,
          uint32_t* count, PathPoint* points) {
    ASSERT(path);
    ASSERT(count);
    ASSERT(points);
    ASSERT(maxCount);
    *count = 0;
    PathPoint from = start;
    // The start keeps its coordinates even when it lies just outside a trapezoid. If none is near,
    // the query ends with a count of 0 and without PathDir.
    from.trapezoid = PathFindBufferTrapezoid(path, start);
    if (!from.trapezoid)
        return;
    PathPoint to;
    PathLocate(path, goal, &to);
    // A trapezoid is convex, so the straight line stays inside and the goal is the whole answer. A
    // goal without a trapezoid cannot match here, as from has one.
    if (to.trapezoid == from.trapezoid) {
        points[0] = to;
        *count = 1;
        return;
    }
    Search s{path, to, maxDistance};
    // The node may be a used one. The reset gives it a cost of 0 and no parent, which is what ends
    // the first loop in Build.
    PathNode* first = NewNode(path);
    *first = PathNode{};
    first->entry = from;
    path->nodeTable[static_cast<PathTrapezoid*>(from.trapezoid)->id] = first;
    path->nodes.Add(first);
    Open::Push(path, first);
    const PathTrapezoid* nearest = nullptr;
    uint32_t nearestPlane = 0;
    float nearestDist = std::numeric_limits<float>::infinity();
    auto note = [&](const PathNode* node) {
        const PathTrapezoid* t = static_cast<const PathTrapezoid*>(node->entry.trapezoid);
        const float d = PathTrapezoidDistSq(*t, to.x, to.y);
        // Strictly nearer, so on a tie the trapezoid popped first stays; the fast form has to go
        // through its nodes in pop order for the same result.
        if (d < nearestDist) {
            nearestDist = d;
            nearest = t;
            nearestPlane = node->entry.plane;
        }
    };
    bool done = false;
    while (PathNode* node = Open::Pop(path)) {
        // Set before the neighbours are offered anything, so that no way leads back into this
        // node.
        node->closed = 1;
        // With a null goal trapezoid this does not match, and the search runs until nothing within
        // maxDistance is left.
        if (node->entry.trapezoid == to.trapezoid) {
            *count = Build<kFast>(path, from, to, node, maxCount, points);
            done = true;
            break;
        }
        if constexpr (kFast) {
            path->popped.Add(node);
            FastExpand(&s, node);
        } else {
            note(node);
            Expand(&s, node);
        }
    }
    if constexpr (kFast) {
        if (!done)
            for (const PathNode* node : path->popped)
                note(node);
    }
    // The goal's trapezoid was not reached, but the nearest one visited holds the goal's x and y,
    // perhaps on another plane. The path then ends there, on the plane it was reached in.
    if (!done && nearest && PathTrapezoidContains(*nearest, goal.x, goal.y)) {
        const PathPoint reached{goal.x, goal.y, nearestPlane, const_cast<PathTrapezoid*>(nearest)};
        *count = Build<kFast>(path, from, reached, NodeOf(path, nearest), maxCount, points);
        done = true;
    }
    // Comes after the last Build, which still needs the nodes and the crossings, and before
    // PathDir is called on the same map.
    CleanUp(path);
    if (!done) {
        const float dx = goal.x - start.x, dy = goal.y - start.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // Start and goal in the same place give no direction; the count then stays 0.
        if (len > 0.0f)
            PathDir(path, start, Vec2{dx / len, dy / len}, maxDistance, PATH_DIR_STOP, maxCount, count,
                    points);
    }
}

}  // namespace PathFindDetail

// The fast form: the map's own heap, stored estimates and the inlined minimum and maximum.
void PathFind(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
              uint32_t maxCount, uint32_t* count, PathPoint* points) {
    using namespace PathFindDetail;
    Find<FastOpen, true>(path, start, goal, maxDistance, maxCount, count, points);
}

// The plain form, with the shared queue and the library's fmin and fmax. It takes the same
// arguments as PathFind, so the two can be run on one query and compared.
void PathFindPlain(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                   uint32_t maxCount, uint32_t* count, PathPoint* points) {
    using namespace PathFindDetail;
    Find<PlainOpen, false>(path, start, goal, maxDistance, maxCount, count, points);
}
