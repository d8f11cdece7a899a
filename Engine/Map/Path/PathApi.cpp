/*
 * Answers the small queries on a path map: whether a point lies on it, which prop a plane belongs
 * to, how many planes there are and which tiles the ground covers. The queries read staticData,
 * while the setters write the path's own mapRect and planeFlags. PathIsValidPoint hands mapRect to
 * the obstacle lookup, so the rectangle has to be set before it is asked.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/Event.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/PathInt.h"

#include <cmath>

bool PathLogQuiet() {
    // Bloating and tests run without an event context; only one playing events back is quiet.
    return PropContextGet() && PropGet(PROP_SLOT_EVENT) && EvtIsPlayback();
}

int32_t PathMissionId() {
    return PropContextGet() && MapIsCreated() ? MapGetMissionId() : -1;
}

void PathSetMapRect(PathMap* path, const Rect& rect) {
    ASSERT(path);
    path->mapRect = rect;
}

bool PathContainsPoint(PathMap* path, const PathPoint& point) {
    ASSERT(path);
    PathPoint located;
    return PathLocate(path, point, &located) != nullptr;
}

// Stricter than PathContainsPoint: the located position must equal the given one exactly, so a
// point that locating had to shift is refused, as is one inside an obstacle.
bool PathIsValidPoint(PathMap* path, const PathPoint& point) {
    ASSERT(path);
    PathPoint located;
    if (!PathLocate(path, point, &located) || located.x != point.x || located.y != point.y)
        return false;
    return !PathObstacleContains(path->staticData, path->mapRect, point.x, point.y);
}

uint32_t PathGetPlaneOfProp(PathMap* path, uint32_t prop, uint32_t layer) {
    ASSERT(path);
    const PathStaticData* data = path->staticData;
    // Prop in the high 16 bits, layer in the low 16: prop 3 on layer 1 gives 0x00030001. The first
    // match wins, and no match gives 0, the ground plane.
    const uint32_t key = (prop << 16) | (layer & 0xFFFF);
    for (uint32_t i = 0; i < data->propKeys.Count(); ++i)
        if (data->propKeys[i] == key)
            return data->propPlanes[i];
    return 0;
}

bool PathGetProp(PathMap* path, uint32_t plane, int32_t* prop, int32_t* layer) {
    ASSERT(path);
    ASSERT(prop && layer);
    const PathStaticData* data = path->staticData;
    if (plane >= data->map.Count()) {
        // Agent positions reach here with planes of another map's overlays: no prop there.
        LogMsg(LOG_PERF, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", int32_t(plane), data->guid[0],
               data->guid[1], data->guid[2], data->guid[3]);
        LogMsg(LOG_PERF, "PathGetProp: mission=%d map=%d", PathMissionId(), int32_t(plane));
        *prop = -1;
        *layer = -1;
        return false;
    }
    *prop = data->map[plane].propIndex;
    *layer = data->map[plane].layer;
    return true;
}

void PathSetPlaneEnabled(PathMap* path, uint32_t plane, uint32_t on) {
    ASSERT(path);
    // The flag means off, so enabling clears it. The plane indexes planeFlags directly and must be
    // one the map has.
    if (on)
        path->planeFlags[plane] &= ~PATH_PLANE_FLAG_OFF;
    else
        path->planeFlags[plane] |= PATH_PLANE_FLAG_OFF;
}

bool PathChecksumOk(PathMap* path) {
    ASSERT(path);
    return !path->staticData->checksumMismatch;
}

uint32_t PathPlaneCount(PathMap* path) {
    ASSERT(path);
    return path->staticData->map.Count();
}

void PathGetTileMap(PathMap* path, const Rect& mapRect, uint32_t tileDims[2], TArray<uint8_t>* tileMap) {
    ASSERT(path);
    ASSERT(tileDims);
    ASSERT(tileMap);
    // A width of 3072 gives 32 columns; an empty or inverted rectangle gives 0.
    const float columnsF = std::round((mapRect.x1 - mapRect.x0) / 96.0f);
    const float rowsF = std::round((mapRect.y1 - mapRect.y0) / 96.0f);
    const uint32_t columns = columnsF > 0.0f ? uint32_t(columnsF) : 0;
    const uint32_t rows = rowsF > 0.0f ? uint32_t(rowsF) : 0;
    tileDims[0] = columns;
    tileDims[1] = rows;
    tileMap->SetCount(columns * rows);
    for (uint8_t& tile : *tileMap)
        tile = 1;
    if (!path->staticData->map.Count())
        return;
    // Trapezoids of a loaded chunk may reach past the map rectangle: their spans are clipped.
    for (const PathTrapezoid& t : path->staticData->map[0].trapezoids) {
        const float height = t.belowY - t.aboveY;
        if (!(height > 0.0f))
            continue;
        // Sideways drift of an edge per unit moved from belowY down to aboveY.
        const float leftSlope = (t.aboveLeft - t.belowLeft) / height;
        const float rightSlope = (t.aboveRight - t.belowRight) / height;
        float left = t.belowLeft, right = t.belowRight, y = t.belowY;
        // Rows below the map are skipped in one step; the scan ends past the map's last row.
        if (y > mapRect.y1 + 96.0f) {
            // With y1 at 0 and belowY at 250, skip is 2 and y becomes 58; the next step lands on
            // -38, in row 0.
            const float skip = std::floor((y - mapRect.y1) / 96.0f);
            y -= skip * 96.0f;
            left += leftSlope * 96.0f * skip;
            right += rightSlope * 96.0f * skip;
        }
        const float stopY = std::fmax(t.aboveY, mapRect.y0 - 96.0f);
        for (uint32_t step = 0; y > stopY && step <= rows + 2;
             ++step, y -= 96.0f, left += leftSlope * 96.0f, right += rightSlope * 96.0f) {
            const float row = std::floor((mapRect.y1 - y) / 96.0f);
            if (row < 0.0f || row >= float(rows))
                continue;
            const float width = right - left;
            if (width < 0.0f)
                continue;
            // The end is taken from the unclamped start, or a span beginning left of the map would
            // grow: three tiles from column -2 end at 1 and mark column 0 alone. A zero width
            // still marks one tile.
            float first = std::floor((left - mapRect.x0) / 96.0f);
            float last = first + std::fmax(std::ceil(width / 96.0f), 1.0f);
            first = std::fmax(first, 0.0f);
            last = std::fmin(last, float(columns));
            for (float c = first; c < last; c += 1.0f)
                (*tileMap)[uint32_t(row) * columns + uint32_t(c)] = 0;
        }
    }
}
