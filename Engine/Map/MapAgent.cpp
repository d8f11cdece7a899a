/*
 * Answers the agent model's spatial questions by handing them to the map's path functions. Each
 * query turns AgentPosition values into PathPoint values with a null last member, and results come
 * back as positions whose last member is 0. The object keeps no state between calls, so the one
 * static instance behind MapAgentMap serves all callers.
 */
#include "Engine/Map/MapAgent.h"

#include "Engine/Agent/AgentMap.h"
#include "Engine/Map/Map.h"

#include <cmath>

namespace MapAgentDetail {

PathPoint ToPath(const AgentPosition& p) {
    return PathPoint{p.x, p.y, p.plane, nullptr};
}
AgentPosition ToAgent(const PathPoint& p) {
    return AgentPosition{p.x, p.y, p.plane, 0};
}

constexpr uint32_t MAX_POINTS = 32;

class CMapAgentMap final : public IAgentMap {
public:
    float TimeToObstacle(const AgentPosition& start, const float velocity[2], float radius,
                         const float rect[4], AgentPosition* center, float* obstacleRadius) override {
        Vec2 hit;
        const float t = MapPathFindObstacle(Vec2{start.x, start.y}, Vec2{velocity[0], velocity[1]}, radius,
                                            Rect{rect[0], rect[1], rect[2], rect[3]}, &hit, obstacleRadius);
        *center = AgentPosition{hit.x, hit.y, start.plane, 0};
        // The caller gets no negative time: -0.5 comes back as 0, while 2.5 passes unchanged.
        return t < 0.0f ? 0.0f : t;
    }
    bool PathIsValidPoint(const AgentPosition& pos) override { return MapPathIsValidPoint(ToPath(pos)); }
    float PathDistance(const AgentPosition& a, const AgentPosition& b, float maxDistance,
                       bool straight) override {
        return MapPathDistance(ToPath(a), ToPath(b), maxDistance, straight ? 1 : 0);
    }
    bool FindPathNext(const AgentPosition& start, const AgentPosition& goal, float maxDistance,
                      uint32_t maxPoints, uint32_t* count, AgentPosition* points) override {
        *count = 0;
        if (!maxPoints)
            return false;
        PathPoint path[MAX_POINTS];
        uint32_t found = 0;
        // The limit is the smaller of the caller's room and the local array: maxPoints 10 asks for
        // 10, maxPoints 100 asks for 32.
        MapFindPathTo(ToPath(start), ToPath(goal), maxDistance,
                      maxPoints < MAX_POINTS ? maxPoints : MAX_POINTS, &found, path);
        for (uint32_t i = 0; i < found; ++i)
            points[i] = ToAgent(path[i]);
        *count = found;
        return found > 0;
    }
    // The start, then where a straight walk along the offset stops at walls.
    uint32_t TracePath(const AgentPosition& start, const float offset[2], uint32_t maxPoints,
                       AgentPosition* points) override {
        if (!maxPoints)
            return 0;
        points[0] = start;
        // With room for one point or no offset to walk, the start is the whole trace.
        if (maxPoints < 2 || (offset[0] == 0.0f && offset[1] == 0.0f))
            return 1;
        PathPoint path[MAX_POINTS];
        uint32_t found = 0;
        // The start already fills one slot, so maxPoints 8 leaves room for 7; maxPoints 100 asks
        // for 32, and the trace then holds at most 33 points.
        const uint32_t room = maxPoints - 1 < MAX_POINTS ? maxPoints - 1 : MAX_POINTS;
        MapFindPath(ToPath(start), Vec2{offset[0], offset[1]}, 1, room, &found, path);
        for (uint32_t i = 0; i < found; ++i)
            points[1 + i] = ToAgent(path[i]);
        return 1 + found;
    }
};

CMapAgentMap s_mapAgentMap;

}  // namespace MapAgentDetail

IAgentMap* MapAgentMap() {
    return &MapAgentDetail::s_mapAgentMap;
}
