/*
 * Reads the obstacle grid of a path map from its bytes and answers two questions over it: whether
 * a point lies inside an obstacle, and when a moving disc first touches one. The reader fills the
 * cells, which are ranges into one shared obstacle array, and refuses a range that runs past that
 * array. Both queries depend on this, since they index the array with no check of their own. They
 * differ in reach: the point query looks at one cell, while the disc query walks from cell to cell
 * along the move.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Services/Geometry2d.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace PathObstacleDetail {

bool ObstacleFail(const char* what) {
    LogMsg(LOG_ERROR, "Path: load failed: obstacle grid %s", what);
    return false;
}

// The rectangle the grid's whole cells cover, from the map rectangle's top-left corner.
Rect GridRect(const PathStaticData* data, const Rect& mapRect) {
    return Rect{mapRect.x0, mapRect.y1 - float(data->gridHeight) * PATH_OBSTACLE_CELL,
                mapRect.x0 + float(data->gridWidth) * PATH_OBSTACLE_CELL, mapRect.y1};
}

// The move fraction at which the ray leaves a cell.
float CellExit(const Rect& cell, const Vec2& start, const Vec2& move) {
    // An axis without movement leaves the limit at infinity and so never decides the exit. For a
    // cell 0..10 each way, start (2, 5) and move (4, 1), x gives 8 / 4 = 2 and y gives 5 / 1 = 5,
    // so the ray leaves at 2.
    float exit = std::numeric_limits<float>::infinity();
    if (move.x > 0.0f)
        exit = std::fmin(exit, (cell.x1 - start.x) / move.x);
    else if (move.x < 0.0f)
        exit = std::fmin(exit, (cell.x0 - start.x) / move.x);
    if (move.y > 0.0f)
        exit = std::fmin(exit, (cell.y1 - start.y) / move.y);
    else if (move.y < 0.0f)
        exit = std::fmin(exit, (cell.y0 - start.y) / move.y);
    return exit;
}

}  // namespace PathObstacleDetail

// The layout is three 16-bit counts, the cells row by row, then the obstacles as three floats
// each. Data is filled while it is being checked, so a false return can leave it partly written.
bool PathObstacleReadGrid(PathStaticData* data, const uint8_t* payload, uint32_t bytes) {
    using namespace PathObstacleDetail;
    if (bytes < 6)
        return ObstacleFail("truncated");
    uint16_t width, height, count;
    std::memcpy(&width, payload, 2);
    std::memcpy(&height, payload + 2, 2);
    std::memcpy(&count, payload + 4, 2);
    const uint64_t cellCount = uint64_t(width) * height;
    // Summed in 64 bits so that large counts cannot wrap. The match is exact: surplus bytes fail
    // just as missing ones do.
    if (6 + cellCount * PATH_CELL_BYTES + uint64_t(count) * PATH_OBSTACLE_BYTES != bytes)
        return ObstacleFail("size does not match its counts");
    data->gridWidth = width;
    data->gridHeight = height;
    data->cells.SetCount(uint32_t(cellCount));
    const uint8_t* p = payload + 6;
    for (uint32_t i = 0; i < cellCount; ++i, p += PATH_CELL_BYTES) {
        PathObstacleCell* cell = &data->cells[i];
        cell->count = p[0];
        std::memcpy(&cell->first, p + 1, 2);
        // With 10 obstacles, first 8 and count 2 pass, while first 8 and count 3 would reach 11
        // and fail.
        if (uint32_t(cell->first) + cell->count > count)
            return ObstacleFail("cell past the obstacles");
    }
    data->obstacles.SetCount(count);
    for (uint32_t i = 0; i < count; ++i, p += PATH_OBSTACLE_BYTES) {
        PathObstacle* o = &data->obstacles[i];
        std::memcpy(&o->x, p, 4);
        std::memcpy(&o->y, p + 4, 4);
        std::memcpy(&o->radius, p + 8, 4);
        if (!std::isfinite(o->x) || !std::isfinite(o->y) || !std::isfinite(o->radius) || o->radius < 0.0f)
            return ObstacleFail("obstacle not finite");
    }
    return true;
}

bool PathObstacleContains(const PathStaticData* data, const Rect& mapRect, float x, float y) {
    // Written as a negated "inside" so that a NaN coordinate is refused too. Past this point
    // column and row cannot be negative, which the casts to unsigned below need.
    if (!(x > mapRect.x0 && x < mapRect.x1 && y > mapRect.y0 && y < mapRect.y1))
        return false;
    const float column = std::floor((x - mapRect.x0) / PATH_OBSTACLE_CELL);
    const float row = std::floor((mapRect.y1 - y) / PATH_OBSTACLE_CELL);
    if (column >= float(data->gridWidth) || row >= float(data->gridHeight))
        return false;
    const PathObstacleCell& cell = data->cells[uint32_t(row) * data->gridWidth + uint32_t(column)];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacle& o = data->obstacles[cell.first + i];
        // Strict, so a point on the rim is outside and an obstacle of radius 0 contains nothing.
        if (o.radius * o.radius > (o.y - y) * (o.y - y) + (o.x - x) * (o.x - x))
            return true;
    }
    return false;
}

// Returns the hit as a fraction of move, not capped at 1, or infinity when nothing is hit. The
// radius handed back is the obstacle's own, without the mover's radius added.
float PathFindObstacle(PathMap* path, const Rect& mapRect, const Vec2& start, const Vec2& move, float radius,
                       const Rect& bounds, Vec2* obstacleCenter, float* obstacleRadius) {
    using namespace PathObstacleDetail;
    ASSERT(path);
    ASSERT(obstacleCenter);
    ASSERT(obstacleRadius);
    const float none = std::numeric_limits<float>::infinity();
    *obstacleCenter = Vec2{none, none};
    *obstacleRadius = 0.0f;
    const PathStaticData* data = path->staticData;
    if ((move.x == 0.0f && move.y == 0.0f) || !data->gridWidth || !data->gridHeight)
        return none;
    // Only the walker gets the unit direction. The hit test keeps the unscaled move, so that t
    // stays a fraction of it.
    const float length = std::sqrt(move.x * move.x + move.y * move.y);
    CGridWalker walker;
    walker.Init(GridRect(data, mapRect), data->gridWidth, data->gridHeight);
    if (!walker.StartInWindow(start, Vec2{move.x / length, move.y / length}, bounds))
        return none;
    const float a = move.x * move.x + move.y * move.y;
    // A hit found in one cell may lie beyond it, where a later cell holds an earlier hit: a hit is
    // only taken once the walk has passed the point where it happens.
    float best = none;
    do {
        if (walker.CellX() >= data->gridWidth || walker.CellY() >= data->gridHeight)
            break;
        const PathObstacleCell& cell = data->cells[walker.CellY() * data->gridWidth + walker.CellX()];
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathObstacle& o = data->obstacles[cell.first + i];
            const float dx = start.x - o.x, dy = start.y - o.y;
            const float b = dx * move.x + dy * move.y;
            // Moving away or sideways never hits, even when the discs already overlap, so a mover
            // can always get out of an obstacle.
            if (b >= 0.0f)
                continue;
            const float reach = o.radius + radius;
            const float c = dx * dx + dy * dy - reach * reach;
            if (c < 0.0f) {
                *obstacleCenter = Vec2{o.x, o.y};
                *obstacleRadius = o.radius;
                return 0.0f;
            }
            const float disc = b * b - a * c;
            if (disc <= 0.0f)
                continue;
            // b is half the usual linear term, hence no factors 2 and 4. For move (10, 0), an
            // obstacle 8 ahead and reach 3: b = -80, a = 100, c = 55, disc = 900, t = (80 - 30) /
            // 100 = 0.5, which is 5 units along and 3 short of the centre.
            const float t = (-b - std::sqrt(disc)) / a;
            if (t < 0.0f || !(t < best))
                continue;
            best = t;
            *obstacleCenter = Vec2{o.x, o.y};
            *obstacleRadius = o.radius;
        }
        Rect cellRect;
        walker.GetCellRect(&cellRect);
        if (best <= CellExit(cellRect, start, move))
            return best;
    } while (walker.Step());
    // The walk ended before passing the best hit, which is still the answer; without a hit this is
    // infinity.
    return best;
}
