// Picking under a screen point and cycling through the targets around the followed agent.
#include "Game/AgentView/AvPick.h"

#include "Base/Os/Assert.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AvInt.h"

#include <cmath>

using IAgentView::CAgent;

namespace {

// Starting length of the pick ray. It is handed to MapIntersectTerrain by address, and the value
// after that call caps the hit distances and the under-cursor tests.
constexpr float PICK_TERRAIN_RANGE = 5000.0f;
constexpr float PICK_CLOSE_FACTOR = 0.9f;
constexpr float PICK_CLOSE_DEFAULT = 500.0f;
constexpr float PICK_WEIGHT_PUSH = 200.0f;
constexpr float PICK_MODEL_MIN = 20.0f;
// The pair forms a hysteresis: a view enters the under-cursor set at the tight tolerance and
// leaves it only beyond the wide one, so a cursor resting on the edge does not make it flicker.
constexpr float PICK_ENTER_TOLERANCE = 0.025f;
constexpr float PICK_LEAVE_TOLERANCE = 0.125f;
constexpr float CYCLE_TWO_PI = 6.2831855f;
constexpr float CYCLE_PI = 3.1415927f;
// Ten divided by pi: an angle of pi off the facing direction costs 10 points of score, as much as
// 10 units of distance.
constexpr float CYCLE_ANGLE_WEIGHT = 3.1830988f;
constexpr float CYCLE_WEIGHT_PUSH = 750.0f;

// State kept between cycle calls. The list links views through their own m_selectLink and does not
// own them, so a view has to leave it before it is deleted. While current is set it is also linked
// in visited, since stepping starts from its neighbours.
struct CycleState {
    CAgent* current = nullptr;
    uint32_t mask = 0;
    float originX = 0, originY = 0;
    float originAngle = 0;
    TList<CAgent> visited{&CAgent::m_selectLink};
};
CycleState s_cycle;

// Brings an angle into [0, 2 pi). fmod keeps the sign, so -pi/2 becomes 3 pi/2 by adding a turn. A
// tiny negative angle can round up to exactly 2 pi in that addition, which the last line turns
// into 0.
float CycleWrap(float angle) {
    angle = std::fmod(angle, CYCLE_TWO_PI);
    if (angle < 0)
        angle += CYCLE_TWO_PI;
    return angle >= CYCLE_TWO_PI ? 0.0f : angle;
}

// The candidate's score, or false when it is no candidate of the cycle.
bool CycleCandidate(CAgent* view, float* score) {
    float weight = 0;
    // TestFlag both decides whether the view matches the mask and supplies the weight that the
    // score uses.
    if (!view->TestFlag(s_cycle.mask, &weight))
        return false;
    *score = AvCycleScore(view->Position().x - s_cycle.originX, view->Position().y - s_cycle.originY,
                          s_cycle.originAngle, weight);
    // The limit applies to the score, not to the plain distance: with weight 1 a view straight
    // ahead drops out beyond 3750 units, because 3750 + 750 = 4500.
    return *score <= AV_CYCLE_RANGE;
}
bool CycleIsCandidate(CAgent* view) {
    float score;
    return CycleCandidate(view, &score);
}

// Visited views belong to one mask, so another mask starts a new round. The mask is stored after
// the reset because the reset sets it to 0.
void CycleSetMask(uint32_t mask) {
    if (mask != s_cycle.mask) {
        AvCycleReset();
        s_cycle.mask = mask;
    }
}

// The origin from the followed agent's view; false without one.
bool CycleStart() {
    // Read again at the start of a cycle request, so that scores follow the agent as it moves and
    // turns. AvCycleForget does not come through here and uses the origin of the last request.
    const CAgent* followed = ManagerFindAgent(AvManagerGetViewAgent());
    if (!followed)
        return false;
    s_cycle.originX = followed->Position().x;
    s_cycle.originY = followed->Position().y;
    s_cycle.originAngle = CycleWrap(followed->FacingAngle());
    return true;
}

// Runs over the ids below the view count and skips those without a view. The ascending order
// decides ties: a caller comparing with <= keeps the later view, one comparing with < the earlier.
template <class Visit>
void CycleForEachView(Visit visit) {
    const uint32_t count = AvManagerGetViewCount();
    for (AgentId id = 0; id < count; ++id)
        if (CAgent* view = ManagerFindAgent(id))
            visit(view);
}

// Walks from node in one direction (next: toward the back); the first candidate, taking the
// others out of the list on the way.
CAgent* CycleWalk(CAgent* node, bool towardBack) {
    while (node) {
        // The neighbour is read before the node may be unlinked, as an unlinked node no longer
        // leads anywhere.
        CAgent* following = towardBack ? s_cycle.visited.Next(node) : s_cycle.visited.Prev(node);
        if (CycleIsCandidate(node))
            return node;
        s_cycle.visited.Unlink(node);
        node = following;
    }
    return nullptr;
}

// Tries a visited neighbour of the current view, then an unvisited candidate, then wraps round the
// list. With scores A 100, B 300 and C 900, repeated Next calls from an empty list give A, B, C
// and then A again. When nothing qualifies, current becomes null.
CAgent* CycleStep(bool forward) {
    if (s_cycle.current) {
        CAgent* from =
            forward ? s_cycle.visited.Next(s_cycle.current) : s_cycle.visited.Prev(s_cycle.current);
        if (CAgent* found = CycleWalk(from, forward))
            return s_cycle.current = found;
    }
    // A candidate not yet visited: Next takes the lowest score, Previous the highest; equal
    // scores go to the later view.
    CAgent* best = nullptr;
    float bestScore = 0;
    CycleForEachView([&](CAgent* view) {
        float score;
        // A linked view has had its turn in this round. Views that CycleWalk dropped are unlinked
        // and count as unvisited once they qualify again.
        if (view->m_selectLink.IsLinked() || !CycleCandidate(view, &score))
            return;
        if (!best || (forward ? score <= bestScore : score >= bestScore))
            best = view, bestScore = score;
    });
    // A view found by Next goes to the back and one found by Previous to the front, so that
    // walking the list the other way retraces the steps.
    if (best) {
        if (forward)
            s_cycle.visited.LinkTail(best);
        else
            s_cycle.visited.LinkHead(best);
        return s_cycle.current = best;
    }
    // No unvisited candidate is left, so the round begins again at the opposite end, dropping
    // views that no longer qualify.
    CAgent* again = CycleWalk(forward ? s_cycle.visited.Head() : s_cycle.visited.Tail(), forward);
    // Going backward, the view taken from the tail is moved to the head. With the list B, C, A,
    // Previous returns A and leaves A, B, C, so a following Next goes to B.
    if (again && !forward) {
        s_cycle.visited.Unlink(again);
        s_cycle.visited.LinkHead(again);
    }
    return s_cycle.current = again;
}

// The view's position on screen: x, y divided by the third coordinate.
void CycleScreen(const CAgent* view, float out[3]) {
    // The point is transformed in place, first to view space and then through the projection, so
    // the order of the two calls matters. out[2] stays undivided to let callers test whether the
    // point lies in front of the camera before they trust x and y.
    float p[1][3] = {{view->Position().x, view->Position().y, view->Position().z}};
    GrTransformTransformPoints(GR_TRANSFORM_VIEW, false, 1, p);
    GrTransformTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, p);
    out[2] = p[0][2];
    out[0] = p[0][0] / p[0][2];
    out[1] = p[0][1] / p[0][2];
}

// Side is 1 for right and -1 for left; multiplying by it lets one set of comparisons serve both
// directions. With side 1, current at 0.2 and others at -0.6, 0.1, 0.5 and 0.9, the answer is 0.5.
// With current at 0.9 nothing lies further right, so it wraps to the leftmost, -0.6.
CAgent* CycleSide(uint32_t mask, float side) {
    CycleSetMask(mask);
    if (!CycleStart())
        return nullptr;
    // Without a current view, or with one behind the camera, the step is measured from the middle
    // of the screen.
    float curX = 0;
    if (s_cycle.current) {
        float screen[3];
        CycleScreen(s_cycle.current, screen);
        if (!(screen[2] < 0))
            curX = screen[0];
    }
    CAgent* bestNear = nullptr;
    CAgent* bestWrap = nullptr;
    float nearX = side, wrapX = side;
    CycleForEachView([&](CAgent* view) {
        if (view == s_cycle.current || !CycleIsCandidate(view))
            return;
        float screen[3];
        CycleScreen(view, screen);
        // Only views in front of the camera and within the -1 to 1 screen range take part. The
        // negated comparisons also reject NaN coordinates.
        if (!(screen[2] > 0) || !(std::fabs(screen[0]) <= 1.0f) || !(std::fabs(screen[1]) <= 1.0f))
            return;
        const float x = screen[0];
        // Views beyond the current one compete for the smallest step in the asked direction; the
        // rest compete for the far opposite edge, used only when the first group is empty.
        if (side * (x - curX) > 0) {
            if (side * (x - nearX) < 0)
                bestNear = view, nearX = x;
        } else if (side * (x - wrapX) < 0) {
            bestWrap = view, wrapX = x;
        }
    });
    CAgent* result = bestNear ? bestNear : bestWrap;
    // With no other view on screen the current one stays selected.
    if (!result)
        return s_cycle.current;
    // A view already visited is moved to the back rather than linked twice. As the last entry it
    // has no next neighbour, so a following Next looks for unvisited candidates first.
    if (result->m_selectLink.IsLinked())
        s_cycle.visited.Unlink(result);
    s_cycle.visited.LinkTail(result);
    return s_cycle.current = result;
}

// ---- Picking ----

bool PickNear(CAgent* view, const Vec3& origin, const Vec3& dir, float length, float tolerance) {
    // A ray straight down has no lateral direction to measure against.
    if (dir.x == 0.0f && dir.y == 0.0f)
        return false;
    return view->NearRay(origin, dir, length, tolerance) != 0;
}

// The hook table deals in agent ids, where 0 stands for no view.
AgentId PickAnswer(CAgent* view) {
    return view ? view->Agent() : 0;
}

}  // namespace

// Lower is better. With dx 0, dy 100, facing 0 and weight 1, the bearing is pi/2, worth 5 points,
// and the total is 5 + 100 + 750 = 855. The angle therefore only separates views at nearly equal
// distance, while weight outranks hundreds of units.
float AvCycleScore(float dx, float dy, float originAngle, float weight) {
    const float bearing = CycleWrap(std::atan2(dy, dx));
    float a = CycleWrap(bearing - originAngle);
    // Takes the shorter way round, so 350 degrees off counts the same as 10.
    if (a > CYCLE_PI)
        a = CYCLE_TWO_PI - a;
    return a * CYCLE_ANGLE_WEIGHT + std::sqrt(dx * dx + dy * dy) + weight * CYCLE_WEIGHT_PUSH;
}

// Only unlinks the views and deletes none. The origin may stay stale because the cycle requests
// set it again before they score.
void AvCycleReset() {
    while (CAgent* view = s_cycle.visited.Head())
        s_cycle.visited.Unlink(view);
    s_cycle.current = nullptr;
    s_cycle.mask = 0;
}

CAgent* AvCycleCurrent() {
    return s_cycle.current;
}

// Always begins a new round, whatever was visited before. Its comparison is strict, so among equal
// scores the lowest id wins and a score of exactly AV_CYCLE_RANGE is refused, unlike in Next and
// Previous.
CAgent* AvCycleNearest(uint32_t mask) {
    AvCycleReset();
    s_cycle.mask = mask;
    if (!CycleStart())
        return nullptr;
    CAgent* best = nullptr;
    float bestScore = AV_CYCLE_RANGE;
    CycleForEachView([&](CAgent* view) {
        float score;
        if (CycleCandidate(view, &score) && score < bestScore)
            best = view, bestScore = score;
    });
    if (best)
        s_cycle.visited.LinkTail(best);
    return s_cycle.current = best;
}

// Null is also the answer when the followed agent has no view; the cycle then keeps its current
// view and list unless the mask changed.
CAgent* AvCycleNext(uint32_t mask) {
    CycleSetMask(mask);
    return CycleStart() ? CycleStep(true) : nullptr;
}

CAgent* AvCyclePrevious(uint32_t mask) {
    CycleSetMask(mask);
    return CycleStart() ? CycleStep(false) : nullptr;
}

CAgent* AvCycleRight(uint32_t mask) {
    return CycleSide(mask, 1.0f);
}

CAgent* AvCycleLeft(uint32_t mask) {
    return CycleSide(mask, -1.0f);
}

// Precondition: the view is linked in the cycle. If it is the current one, a qualifying neighbour
// toward the back takes over, else one toward the front, else none.
void AvCycleForget(CAgent* view) {
    ASSERT(view->m_selectLink.IsLinked());
    if (view == s_cycle.current) {
        // The search has to precede the Unlink below, because it starts from this view's
        // neighbours.
        CAgent* next = CycleWalk(s_cycle.visited.Next(view), true);
        if (!next)
            next = CycleWalk(s_cycle.visited.Prev(view), false);
        s_cycle.current = next;
    }
    s_cycle.visited.Unlink(view);
}

// Casts a ray through the screen point, refreshes the under-cursor set, then looks for the closest
// hit. Hits from HitTest take precedence over hits on the drawn models, which serve as a fallback.
CAgent* AvManagerPick(uint32_t mask, const Vec2& screenPoint) {
    Vec3 nearPoint, farPoint;
    GrTransformScreenToWorld(&nearPoint, screenPoint.x, screenPoint.y, false);
    GrTransformScreenToWorld(&farPoint, screenPoint.x, screenPoint.y, true);
    Vec3 dir = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    float scale = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    // Coinciding or non-finite points give no direction, and the inverse square root needs a
    // positive finite input.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return nullptr;
    MathFastInvSqrt(&scale);
    dir = Vec3{dir.x * scale, dir.y * scale, dir.z * scale};

    float terrain = PICK_TERRAIN_RANGE;
    if (MapIsCreated())
        MapIntersectTerrain(nearPoint, dir, &terrain);

    // Hits from HitTest must lie beyond this distance, which keeps the pick from landing on things
    // just in front of the camera. With the followed agent 1000 units from the ray's start the
    // limit is 900.
    float closeLimit = PICK_CLOSE_DEFAULT;
    if (const CAgent* followed = ManagerFindAgent(AvManagerGetViewAgent())) {
        const Vec3& p = followed->Position();
        const float dx = p.x - nearPoint.x, dy = p.y - nearPoint.y, dz = p.z - nearPoint.z;
        closeLimit = PICK_CLOSE_FACTOR * std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    const bool enabled = AvManagerIsEnabled() != 0;
    TArray<CAgent*>& under = *AvManagerUnderCursor();
    // Clears the flag on last time's members that were not drawn, fail the mask or left the wide
    // tolerance. While the manager is disabled, each member loses it.
    for (CAgent* view : under) {
        float weight;
        if (!AvManagerWasVisible(view) || !view->TestFlag(mask, &weight) || !enabled ||
            !PickNear(view, nearPoint, dir, terrain, PICK_LEAVE_TOLERANCE))
            view->SetFlags(AV_FLAG_UNDER_CURSOR, false);
    }
    // The flag carries membership over to the loop below, which puts the remaining views back in
    // the array.
    under.Clear();

    CAgent* best = nullptr;
    float bestDist = terrain;
    CAgent* bestModel = nullptr;
    float bestModelDist = terrain;
    CycleForEachView([&](CAgent* view) {
        float weight = 0;
        if (!AvManagerWasVisible(view) || !view->TestFlag(mask, &weight))
            return;
        if (enabled) {
            if (view->Flags() & AV_FLAG_UNDER_CURSOR) {
                under.Add(view);
            } else if (PickNear(view, nearPoint, dir, terrain, PICK_ENTER_TOLERANCE)) {
                under.Add(view);
                view->SetFlags(AV_FLAG_UNDER_CURSOR, true);
            }
        }
        float d = bestDist;
        if (view->HitTest(nearPoint, dir, &d)) {
            // Weight pushes a hit back by 200 units a point, so a lighter view behind can win. The
            // cap at the terrain distance keeps a pushed hit eligible: with terrain at 1000, a hit
            // at 900 with weight 1 becomes 1000, not 1100, and still counts if nothing closer is
            // found.
            d = std::min(weight * PICK_WEIGHT_PUSH + d, terrain);
            if (d > closeLimit && d <= bestDist) {
                best = view;
                bestDist = d;
                return;
            }
        }
        // Once a HitTest result stands, drawn models can no longer change the answer.
        if (best)
            return;
        float dm = bestModelDist;
        bool hit = false;
        for (uint32_t i = view->DrawnFirst(); i < uint32_t(view->DrawnFirst()) + view->DrawnCount(); ++i)
            if (HGrModel model = AvManagerGetFrameModel(i))
                hit = view->HitTestDrawnModel(model, nearPoint, dir, &dm) || hit;
        if (hit) {
            dm = std::min(weight * PICK_WEIGHT_PUSH + dm, terrain);
            // The fallback uses its own small minimum in place of closeLimit, so a view nearer
            // than the followed agent can still be picked by its drawn model.
            if (dm > PICK_MODEL_MIN && dm <= bestModelDist) {
                bestModel = view;
                bestModelDist = dm;
            }
        }
    });
    return best ? best : bestModel;
}

// The wrappers turn views into ids. Forget and Reset need no wrapper, as they return nothing.
void AvPickSetViewHooks(AvHooks* hooks) {
    hooks->AvCycleForget = AvCycleForget;
    hooks->AvCycleReset = AvCycleReset;
    hooks->AvCycleNearest = [](uint32_t mask) { return PickAnswer(AvCycleNearest(mask)); };
    hooks->AvCycleNext = [](uint32_t mask) { return PickAnswer(AvCycleNext(mask)); };
    hooks->AvCyclePrevious = [](uint32_t mask) { return PickAnswer(AvCyclePrevious(mask)); };
    hooks->AvCycleRight = [](uint32_t mask) { return PickAnswer(AvCycleRight(mask)); };
    hooks->AvCycleLeft = [](uint32_t mask) { return PickAnswer(AvCycleLeft(mask)); };
    hooks->AvPickAgent = [](uint32_t mask, const Vec2& point) {
        return PickAnswer(AvManagerPick(mask, point));
    };
}
