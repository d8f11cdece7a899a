// The path display: a development aid that draws the ground plane's walls as vertical quads and the
// static obstacles as cylinders, in one model collected with the map's own.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathInt.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace PathDisplayDetail {

// Half the height of a wall quad, and of the obstacle cylinders' span.
constexpr float WALL_REACH = 100.0f;
constexpr uint32_t OBSTACLE_SEGMENTS = 16;
// Four vertices a quad: a geoset of 16-bit indices holds this many.
constexpr uint32_t QUADS_PER_GEOSET = 65536 / 4;

// One stretch of wall on the ground plane, from (x0, y0) to (x1, y1). It holds no height:
// WallGeoset looks that up for each end.
struct Wall {
    float x0, y0, x1, y1;
};

struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Drops a wall with no length, because WallGeoset divides by the length to get the normal.
void AddWall(float x0, float y0, float x1, float y1, TArray<Wall>* walls) {
    if (x0 == x1 && y0 == y1)
        return;
    walls->Add(Wall{x0, y0, x1, y1});
}

// The parts of [left, right] at y that no neighbour's edge covers.
void AddEdge(float y, float left, float right, const PathTrapezoid* const neighbours[2], bool neighbourBelow,
             TArray<Wall>* walls) {
    // A neighbour covers the span of its own side that faces this edge: the top of a trapezoid
    // below, the bottom of one above.
    float cover[2][2];
    uint32_t count = 0;
    for (uint32_t k = 0; k < 2; ++k) {
        const PathTrapezoid* n = neighbours[k];
        if (!n)
            continue;
        cover[count][0] = neighbourBelow ? n->aboveLeft : n->belowLeft;
        cover[count][1] = neighbourBelow ? n->aboveRight : n->belowRight;
        ++count;
    }
    // The sweep that follows runs from left to right, so two covers have to be in that order.
    if (count == 2 && cover[1][0] < cover[0][0])
        std::swap(cover[0], cover[1]);
    // x is how far the edge has been dealt with. For an edge from 0 to 10 with covers 2..4 and
    // 6..10, x goes 0, 4, 10 and the walls are 0..2 and 4..6, with nothing left at the end.
    float x = left;
    for (uint32_t k = 0; k < count; ++k) {
        const float from = std::max(cover[k][0], left), to = std::min(cover[k][1], right);
        if (from > x)
            AddWall(x, y, from, y, walls);
        x = std::max(x, to);
    }
    if (right > x)
        AddWall(x, y, right, y, walls);
}

// A slanted side is a wall when it has no portal. A side with a portal is left open here, whether
// or not that portal can be passed at the moment.
void CollectWalls(const PathPlane& plane, TArray<Wall>* walls) {
    for (const PathTrapezoid& t : plane.trapezoids) {
        if (t.portalLeft == PATH_PORTAL_NONE)
            AddWall(t.belowLeft, t.belowY, t.aboveLeft, t.aboveY, walls);
        if (t.portalRight == PATH_PORTAL_NONE)
            AddWall(t.belowRight, t.belowY, t.aboveRight, t.aboveY, walls);
        AddEdge(t.belowY, t.belowLeft, t.belowRight, t.below, true, walls);
        AddEdge(t.aboveY, t.aboveLeft, t.aboveRight, t.above, false, walls);
    }
}

// Makes one quad a wall, each end at its own altitude, so that the quad follows sloping ground.
// The caller keeps count within QUADS_PER_GEOSET: the last base is then at most 65532 and its
// highest index 65535, which still fits 16 bits.
HGrGeoset WallGeoset(const Wall* walls, uint32_t count, PathAltitudeFn altitude, void* context) {
    TArray<Vertex> vertices;
    TArray<uint16_t> indices;
    for (uint32_t i = 0; i < count; ++i) {
        const Wall& w = walls[i];
        const float z0 = altitude(context, w.x0, w.y0), z1 = altitude(context, w.x1, w.y1);
        const float dx = w.x1 - w.x0, dy = w.y1 - w.y0;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The wall's direction turned by a quarter and scaled to length 1: a wall running (5, 0)
        // gets the normal (0, -1).
        const float nx = dy / length, ny = -dx / length;
        const uint16_t base = uint16_t(vertices.Count());
        vertices.Add(Vertex{w.x0, w.y0, z0 - WALL_REACH, nx, ny, 0, 0, 0});
        vertices.Add(Vertex{w.x1, w.y1, z1 - WALL_REACH, nx, ny, 0, 1, 0});
        vertices.Add(Vertex{w.x0, w.y0, z0 + WALL_REACH, nx, ny, 0, 0, 1});
        vertices.Add(Vertex{w.x1, w.y1, z1 + WALL_REACH, nx, ny, 0, 1, 1});
        // Both windings, so the wall shows from either side.
        const uint16_t quad[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
        for (uint16_t q : quad)
            indices.Add(uint16_t(base + q));
    }
    return GrGeosetCreate(vertices.Count(), GR_BUILDER_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(),
                          0);
}

// Takes the walls of plane 0 alone, but the whole obstacle list. The caller makes sure that the
// map has a plane, and owns the model returned, which is null when there is nothing to draw.
HGrModel BuildModel(PathMap* path, HGrMaterial material, PathAltitudeFn altitude, void* context) {
    TArray<Wall> walls;
    CollectWalls(path->staticData->map[0], &walls);
    TArray<HGrGeoset> geosets;
    // With 40000 walls this makes three geosets, of 16384, 16384 and 7232 quads.
    for (uint32_t at = 0; at < walls.Count(); at += QUADS_PER_GEOSET)
        geosets.Add(
            WallGeoset(walls.Ptr() + at, std::min(QUADS_PER_GEOSET, walls.Count() - at), altitude, context));
    // The grid files an obstacle under every cell it reaches: draw each once.
    std::vector<PathObstacle> obstacles(path->staticData->obstacles.begin(),
                                        path->staticData->obstacles.end());
    const auto key = [](const PathObstacle& o) { return std::tuple(o.x, o.y, o.radius); };
    // std::unique drops only equal neighbours, so duplicates have to be sorted next to each other
    // first. This works on a copy, and the map's own list keeps its order.
    std::sort(obstacles.begin(), obstacles.end(),
              [&](const PathObstacle& a, const PathObstacle& b) { return key(a) < key(b); });
    obstacles.erase(
        std::unique(obstacles.begin(), obstacles.end(),
                    [&](const PathObstacle& a, const PathObstacle& b) { return key(a) == key(b); }),
        obstacles.end());
    for (const PathObstacle& o : obstacles) {
        const float z = altitude(context, o.x, o.y);
        geosets.Add(GrGeosetCreateCylinder(Vec3{o.x, o.y, z}, o.radius,
                                           GrRange{z - WALL_REACH, z + WALL_REACH}, OBSTACLE_SEGMENTS));
    }
    HGrModel model = nullptr;
    if (geosets.Count()) {
        TArray<HGrMaterial> materials;
        for (uint32_t i = 0; i < geosets.Count(); ++i)
            materials.Add(material);
        model = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
        // The vertices are in map coordinates already, so the world transform is the identity
        // while the model's transform is set. The pop takes the pushed one off again.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    // The geoset handles made here are given up on the way out. The model is used long after, so
    // this counts on it keeping its own hold on them.
    for (HGrGeoset geoset : geosets)
        HandleClose(reinterpret_cast<HandleRec*>(geoset));
    return model;
}

// The default altitude source: it ignores the context and asks for plane 0, the plane whose walls
// are drawn.
float MapAltitude(void*, float x, float y) {
    return MapGetAltitude(PathPoint{x, y, 0, nullptr}, 0.0f);
}

}  // namespace PathDisplayDetail

void PathToggleDisplayWith(PathMap* path, uint32_t color, PathAltitudeFn altitude, void* context) {
    ASSERT(path);
    if (path->displayOn) {
        // Turning the display off gives up the model, so the next call builds a new one with the
        // altitudes of that time.
        if (path->displayModel)
            HandleClose(reinterpret_cast<HandleRec*>(path->displayModel));
        path->displayModel = nullptr;
        path->displayOn = false;
        return;
    }
    // BuildModel reads map[0], so without a plane the display stays off.
    if (!path->staticData->map.Count())
        return;
    path->displayOn = true;
    path->displayColor = color;
    HGrMaterial material = GrMaterialCreateColor(color);
    // A model that is already there is kept and just gets the new colour.
    if (path->displayModel)
        GrModelSetMaterial(path->displayModel, material);
    else
        path->displayModel = PathDisplayDetail::BuildModel(path, material, altitude, context);
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

void PathToggleDisplay(PathMap* path, uint32_t color) {
    PathToggleDisplayWith(path, color, PathDisplayDetail::MapAltitude, nullptr);
}

void PathCollectModels(PathMap* path, TArray<HGrModel>* models) {
    ASSERT(path && models);
    // The display can be on without a model, when the map gave no wall and no obstacle to draw.
    if (path->displayOn && path->displayModel)
        models->Add(path->displayModel);
}
