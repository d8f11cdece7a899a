// The point-location oracle the builder and bloat tests share: a point's trapezoid against the
// caller's brute-force answer, and the 50-unit buffer search against the nearest trapezoid.
#pragma once

#include "Engine/Map/Path/PathInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace PathTesting {

struct LocationMisses {
    uint32_t location = 0;
    uint32_t buffer = 0;
};

// Checks point q of plane 0; walkable is the oracle's answer (-1 where it does not judge, near a
// wall). Records failures with the map's seed.
inline void CheckLocation(PathMap* path, const PathPlane& plane, const PathPoint& q, int walkable,
                          uint32_t seed, LocationMisses* misses) {
    const PathTrapezoid* t = PathFindTrapezoid(path, q);
    if (walkable >= 0) {
        uint32_t holders = 0;
        for (const PathTrapezoid& other : plane.trapezoids)
            holders += PathTrapezoidContains(other, q.x, q.y);
        // A point on a horizontal split line lies inside no trapezoid strictly.
        const bool onSplit = t && (std::fabs(q.y - t->belowY) < 0.02f || std::fabs(q.y - t->aboveY) < 0.02f);
        const bool bad = (t != nullptr) != (walkable == 1) ||
                         (t && !onSplit && (holders != 1 || !PathTrapezoidContains(*t, q.x, q.y)));
        EXPECT_FALSE(bad) << "map " << seed << " at " << q.x << "," << q.y << " walkable " << walkable
                          << " found " << (t != nullptr) << " holders " << holders;
        misses->location += bad;
    }
    // The 50-unit band against the nearest trapezoid by brute force.
    float nearest = 1e30f;
    for (const PathTrapezoid& other : plane.trapezoids)
        nearest = std::min(nearest, PathTrapezoidDistSq(other, q.x, q.y));
    const float dist = std::sqrt(nearest);
    if (dist > 49 && dist < 51)
        return;
    const PathTrapezoid* b = PathFindBufferTrapezoid(path, q);
    if (dist <= 49)
        misses->buffer += !b || std::fabs(std::sqrt(PathTrapezoidDistSq(*b, q.x, q.y)) - dist) > 0.5f;
    else
        misses->buffer += b != nullptr;
}

}  // namespace PathTesting
