// What the agent model asks of the current map's path data. The map module answers through an
// object of this shape once it is loaded; without one the world is open ground on every plane.
#pragma once

#include "Engine/Agent/Agent.h"

class IAgentMap {
public:
    virtual ~IAgentMap() = default;

    // Seconds until a circle of the radius starting at start and moving with the velocity first
    // touches an obstacle within the world rectangle {x0, y0, x1, y1}; +infinity when never, never
    // negative. On contact, the obstacle's centre and radius.
    virtual float TimeToObstacle(const AgentPosition& start, const float velocity[2], float radius,
                                 const float rect[4], AgentPosition* center, float* obstacleRadius) = 0;
    // Whether the path data finds the point as given.
    virtual bool PathIsValidPoint(const AgentPosition& pos) = 0;
    // Walking distance, or the straight one when straight is set or both lie on one plane in reach.
    virtual float PathDistance(const AgentPosition& a, const AgentPosition& b, float maxDistance,
                               bool straight) = 0;
    // A path of at most maxDistance; its waypoints (at most maxPoints) when there is one.
    virtual bool FindPathNext(const AgentPosition& start, const AgentPosition& goal, float maxDistance,
                              uint32_t maxPoints, uint32_t* count, AgentPosition* points) = 0;
    // The path trace from start along the offset: at most maxPoints points, the start first.
    virtual uint32_t TracePath(const AgentPosition& start, const float offset[2], uint32_t maxPoints,
                               AgentPosition* points) = 0;
};

// The map the agent model of the calling thread's context asks; null for open ground.
void AgentSetMap(IAgentMap* map);
// The map in force for the calling thread's context: the one set, or open ground.
IAgentMap* AgentGetMap();
