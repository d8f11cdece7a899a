// Planning on the path map beside Detour (its navigation mesh built by Recast from the same room
// and boxes): each query finds a path and its corner points, the peer's including its nearest-polygon
// lookups as ours includes locating the two points.
#include "BenchRatio.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBuild.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr float ROOM = 2048.0f;
// Pairs of points, so 512 points are drawn; query k runs from point 2k to point 2k + 1.
constexpr uint32_t QUERIES = 256;

struct Box {
    float x0, y0, x1, y1;
};

// One room held in both forms. The query object keeps a pointer to the navigation mesh, which is
// on the heap, so moving this struct does not disturb it.
struct BenchPathLayout {
    std::vector<Box> boxes;
    std::vector<Vec2> points;  // free points, queried in pairs
    PathMap* path = nullptr;
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
};

// The margin widens each box on all four sides, and the comparisons are strict: with a box from
// 100 to 200 and a margin of 20, x = 81 is inside and x = 80 is not.
bool InsideAny(const std::vector<Box>& boxes, float x, float y, float margin) {
    for (const Box& b : boxes)
        if (x > b.x0 - margin && x < b.x1 + margin && y > b.y0 - margin && y < b.y1 + margin)
            return true;
    return false;
}

// Boxes 40..200 units wide, at least 48 apart so that the voxel mesh keeps every corridor.
void MakeBoxes(BenchPathLayout* layout) {
    std::mt19937 random(20261212);
    // A corner is at most 2048 - 260 = 1788 and a side at most 200, so boxes end by 1988 and stay
    // 60 units from each wall.
    std::uniform_real_distribution<float> size(40.0f, 200.0f), at(60.0f, ROOM - 260.0f);
    while (layout->boxes.size() < 40) {
        const float x = at(random), y = at(random);
        const Box box{x, y, x + size(random), y + size(random)};
        bool clear = true;
        // Two boxes are far enough apart if the gap exceeds 48 units on at least one axis, which
        // is six voxel cells of 8 units. A candidate that fails against any box is dropped and
        // another is drawn.
        for (const Box& b : layout->boxes)
            clear &= box.x1 + 48 < b.x0 || b.x1 + 48 < box.x0 || box.y1 + 48 < b.y0 || b.y1 + 48 < box.y0;
        if (clear)
            layout->boxes.push_back(box);
    }
    std::uniform_real_distribution<float> anywhere(20.0f, ROOM - 20.0f);
    // Points keep 20 units from walls and boxes, because the peer's mesh is built on 8-unit cells
    // and does not follow the edges exactly.
    while (layout->points.size() < 2 * QUERIES) {
        const float x = anywhere(random), y = anywhere(random);
        if (!InsideAny(layout->boxes, x, y, 20.0f))
            layout->points.push_back(Vec2{x, y});
    }
}

// Writes the plane to bytes and loads it back, so the queries run on a map that came through the
// loader. Needs MakeBoxes to have run, as it reads the first point. Returns null if building or
// loading fails.
PathMap* BuildOurs(const BenchPathLayout& layout) {
    PathBuildPlane plane;
    auto addBox = [&](const Box& b) {
        plane.segments.push_back({b.x0, b.y0, b.x1, b.y0});
        plane.segments.push_back({b.x1, b.y0, b.x1, b.y1});
        plane.segments.push_back({b.x1, b.y1, b.x0, b.y1});
        plane.segments.push_back({b.x0, b.y1, b.x0, b.y0});
    };
    // The room's walls go in with the same winding as the boxes, so the direction of a segment
    // does not tell the room from an obstacle.
    addBox(Box{0, 0, ROOM, ROOM});
    for (const Box& b : layout.boxes)
        addBox(b);
    // The first point serves as the seed because it was kept only for being 20 units clear of each
    // box, so it lies on open floor.
    plane.seeds = {{layout.points[0].x, layout.points[0].y}};
    PathBuildInput input;
    input.planes = {plane};
    input.propTable = {0};
    input.mapRect = Rect{0, 0, ROOM, ROOM};
    TArray<uint8_t> bytes;
    if (!PathBuildChunk(input, &bytes))
        return nullptr;
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathMap* path = PathLoad(guid, bytes.Count(), bytes.Ptr(), nullptr);
    if (path)
        PathSetMapRect(path, input.mapRect);
    return path;
}

// Recast is y-up: our (x, y) is its (x, z). The floor is two triangles; each box a 10-unit-high
// lid, under which no agent of height 20 fits.
bool BuildPeer(BenchPathLayout* layout) {
    std::vector<float> verts;
    std::vector<int> tris;
    auto quad = [&](const Box& b, float height) {
        // Taken before the four corners are added: it is the index of the first of them, and the
        // triangle indices count from it.
        const int base = int(verts.size() / 3);
        const float xs[4] = {b.x0, b.x1, b.x1, b.x0}, zs[4] = {b.y0, b.y0, b.y1, b.y1};
        for (int i = 0; i < 4; ++i) {
            verts.push_back(xs[i]);
            verts.push_back(height);
            verts.push_back(zs[i]);
        }
        // Counter-clockwise seen from above (+y) in Recast's frame.
        for (int i : {0, 2, 1, 0, 3, 2})
            tris.push_back(base + i);
    };
    quad(Box{0, 0, ROOM, ROOM}, 0.0f);
    for (const Box& b : layout->boxes)
        quad(b, 10.0f);

    // The false turns off Recast's logging and timers.
    rcContext context(false);
    rcConfig cfg{};
    // With cells one unit high, the heights below, which Recast counts in cells, are also units:
    // 20 for the agent, and a climb of 1, too little for the 10 units up to a lid.
    cfg.cs = 8.0f;
    cfg.ch = 1.0f;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = 20;
    cfg.walkableClimb = 1;
    // The agent is a point, so the walkable area is not shrunk and no erosion step is run.
    cfg.walkableRadius = 0;
    // Zero turns off the splitting of long border edges, which would add polygons for the search
    // to cross.
    cfg.maxEdgeLen = 0;
    cfg.maxSimplificationError = 1.3f;
    // Region sizes are in cells, so a region under 8 * 64 = 512 square units is dropped if it
    // stands alone.
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    // One cell of padding around the room, so the grid is (2048 + 16) / 8 = 258 cells on each
    // side.
    const float bmin[3] = {-8.0f, -4.0f, -8.0f}, bmax[3] = {ROOM + 8.0f, 40.0f, ROOM + 8.0f};
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    const int vertCount = int(verts.size() / 3), triCount = int(tris.size() / 3);
    std::vector<unsigned char> areas(size_t(triCount), 0);
    rcHeightfield* field = rcAllocHeightfield();
    rcCompactHeightfield* compact = rcAllocCompactHeightfield();
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* mesh = rcAllocPolyMesh();
    bool ok =
        rcCreateHeightfield(&context, *field, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    if (ok) {
        rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, verts.data(), vertCount, tris.data(),
                                triCount, areas.data());
        ok = rcRasterizeTriangles(&context, verts.data(), vertCount, tris.data(), areas.data(), triCount,
                                  *field, cfg.walkableClimb);
    }
    if (ok) {
        // The filters edit the walkable marks in the heightfield and must run before the compact
        // heightfield is built, since that takes over only walkable spans. The low-height filter
        // is the one that closes the floor under the lids.
        rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *field);
        rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *field);
        rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *field);
        // Each stage reads what the one before it produced, and the chain stops at the first
        // failure.
        ok = rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *field, *compact) &&
             rcBuildDistanceField(&context, *compact) &&
             rcBuildRegions(&context, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
             rcBuildContours(&context, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours) &&
             rcBuildPolyMesh(&context, *contours, cfg.maxVertsPerPoly, *mesh);
    }
    unsigned char* navData = nullptr;
    int navSize = 0;
    if (ok) {
        // The mesh builder leaves the flags at zero, and the default dtQueryFilter passes only
        // polygons with at least one flag set. Without this loop no query would find a polygon.
        for (int i = 0; i < mesh->npolys; ++i)
            mesh->flags[i] = 1;
        dtNavMeshCreateParams params{};
        params.verts = mesh->verts;
        params.vertCount = mesh->nverts;
        params.polys = mesh->polys;
        params.polyAreas = mesh->areas;
        params.polyFlags = mesh->flags;
        params.polyCount = mesh->npolys;
        params.nvp = mesh->nvp;
        // No detail mesh: the floor is flat, and Detour makes one from the polygons.
        params.walkableHeight = float(cfg.walkableHeight);
        params.walkableRadius = 0.0f;
        params.walkableClimb = float(cfg.walkableClimb);
        rcVcopy(params.bmin, mesh->bmin);
        rcVcopy(params.bmax, mesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        // The bounding volume tree lets findNearestPoly look at nearby polygons instead of going
        // through the whole tile.
        params.buildBvTree = true;
        ok = dtCreateNavMeshData(&params, &navData, &navSize);
    }
    // dtCreateNavMeshData has copied what it needs into its own block, so the working structures
    // go here, ahead of the test of ok, on success and failure alike.
    rcFreeHeightField(field);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(mesh);
    if (!ok)
        return false;
    layout->nav = dtAllocNavMesh();
    // DT_TILE_FREE_DATA hands navData to the mesh, which frees it with the tile; it must not be
    // freed here after success.
    if (dtStatusFailed(layout->nav->init(navData, navSize, DT_TILE_FREE_DATA)))
        return false;
    layout->query = dtAllocNavMeshQuery();
    // The second argument is the size of the node pool, a bound on how many nodes one search can
    // open.
    return !dtStatusFailed(layout->query->init(layout->nav, 4096));
}

// The static is built on the first call, before that caller's timed loop, and then shared, so both
// sides search the same room with the same points. The benchmark library may call a function
// several times while it settles the iteration count, and those calls do not build again.
const BenchPathLayout& Layout() {
    static BenchPathLayout layout = [] {
        BenchPathLayout l;
        MakeBoxes(&l);
        l.path = BuildOurs(l);
        if (!l.path || !BuildPeer(&l)) {
            std::fprintf(stderr, "BenchPath: a layout failed to build\n");
            std::exit(1);
        }
        return l;
    }();
    return layout;
}

void PathFind_Ours(benchmark::State& state) {
    const BenchPathLayout& layout = Layout();
    PathPoint out[64];
    uint32_t found = 0, k = 0;
    for (auto _ : state) {
        const Vec2& a = layout.points[2 * k];
        const Vec2& b = layout.points[2 * k + 1];
        uint32_t count = 0;
        PathFind(layout.path, PathPoint{a.x, a.y, 0, nullptr}, PathPoint{b.x, b.y, 0, nullptr}, 1e7f, 64,
                 &count, out);
        // Adds one when corner points came back. The counter set after the loop is then the share
        // of queries with a path, 1 when all succeeded, which shows whether both sides do the same
        // work.
        found += count > 0;
        benchmark::DoNotOptimize(out[0]);
        k = (k + 1) % QUERIES;
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

void PathFind_Peer(benchmark::State& state) {
    const BenchPathLayout& layout = Layout();
    dtQueryFilter filter;
    // Half sizes of the search box. The query points lie at height 0, so reaching 8 units up takes
    // in the floor but stays below the lids at height 10.
    const float extents[3] = {4.0f, 8.0f, 4.0f};
    dtPolyRef polys[512], straightRefs[64];
    float straight[3 * 64];
    unsigned char straightFlags[64];
    uint32_t found = 0, k = 0;
    for (auto _ : state) {
        const Vec2& a = layout.points[2 * k];
        const Vec2& b = layout.points[2 * k + 1];
        const float from[3] = {a.x, 0.0f, a.y}, to[3] = {b.x, 0.0f, b.y};
        // Zero is Detour's null reference and stays when no polygon is in reach; the search is
        // then skipped and the query counts as not found.
        dtPolyRef start = 0, end = 0;
        float startAt[3], endAt[3];
        layout.query->findNearestPoly(from, extents, &filter, &start, startAt);
        layout.query->findNearestPoly(to, extents, &filter, &end, endAt);
        int polyCount = 0, straightCount = 0;
        if (start && end) {
            // Uses the points that findNearestPoly moved onto the polygons, not the raw ones. The
            // polygon corridor found here is then pulled tight into corners by findStraightPath,
            // capped at 64 like the output of PathFind_Ours.
            layout.query->findPath(start, end, startAt, endAt, &filter, polys, &polyCount, 512);
            if (polyCount)
                layout.query->findStraightPath(startAt, endAt, polys, polyCount, straight, straightFlags,
                                               straightRefs, &straightCount, 64);
        }
        found += straightCount > 0;
        benchmark::DoNotOptimize(straight[0]);
        k = (k + 1) % QUERIES;
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

BENCHMARK(PathFind_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(PathFind_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
