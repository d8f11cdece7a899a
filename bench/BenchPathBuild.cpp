// The trapezoid map of a plane beside CGAL's: building it from a room's walls (ours: decomposition
// and the written plane; CGAL: the arrangement of the same segments with its randomized
// trapezoidal point location attached), and locating points in it (FindTrapezoid beside the point
// location's locate). Rooms hold 40 to 4,000 rotated boxes and triangles.
#include "BenchRatio.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathBuild.h"
#include "Engine/Map/Path/PathInt.h"

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arr_trapezoid_ric_point_location.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using PointLocation = CGAL::Arr_trapezoid_ric_point_location<Arrangement>;

constexpr double ROOM = 20000.0;
constexpr uint32_t QUERIES = 4096;

// The same walls and the same points in the form each side needs, index for index. The point
// location refers to the arrangement beside it, so a room must stay at its address once location
// is set.
struct BenchRoom {
    PathBuildPlane plane;
    std::vector<Traits::X_monotone_curve_2> segments;
    std::vector<Vec2> points;  // spread over the whole room, free or not
    PathMap* path = nullptr;
    Arrangement arrangement;
    PointLocation* location = nullptr;
    std::vector<Kernel::Point_2> peerPoints;
};

// The one place that adds a wall, so that both lists hold the same segments in the same order.
void AddSegment(BenchRoom* room, double x0, double y0, double x1, double y1) {
    room->plane.segments.push_back({x0, y0, x1, y1});
    room->segments.emplace_back(Kernel::Point_2(x0, y0), Kernel::Point_2(x1, y1));
}

// The modulo joins the last corner to the first. Corners are already rounded to float here, so
// neighbouring walls share exactly equal end points in both forms.
void AddPolygon(BenchRoom* room, const std::vector<Vec2>& corners) {
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec2& a = corners[i];
        const Vec2& b = corners[(i + 1) % corners.size()];
        AddSegment(room, a.x, a.y, b.x, b.y);
    }
}

// Obstacles on discs kept 30 apart, so that walls never cross, as a level's props stand.
void MakeRoom(BenchRoom* room, int obstacles) {
    // Seeded by the obstacle count, so a room of a given size is the same in each run.
    std::mt19937 random(uint32_t(obstacles) * 7919u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    AddPolygon(room, {{0, 0}, {float(ROOM), 0}, {float(ROOM), float(ROOM)}, {0, float(ROOM)}});
    struct Disc {
        double x, y, r;
    };
    std::vector<Disc> discs;
    // Shrinks the discs as their number grows: about 791 units for 40 obstacles and 79 for 4000.
    // Together they cover at most pi / 16 of the room, about a fifth, which leaves space for the
    // rejection loop to finish. The count must not be zero.
    const double maxRadius = ROOM / std::sqrt(double(obstacles)) / 4;
    while (int(discs.size()) < obstacles) {
        const double r = maxRadius * (0.4 + 0.6 * unit(random));
        // Places the disc so that its rim keeps at least 40 units from each wall, whatever its
        // radius.
        const double x = r + 40 + (ROOM - 2 * r - 80) * unit(random);
        const double y = r + 40 + (ROOM - 2 * r - 80) * unit(random);
        bool clear = true;
        for (const Disc& d : discs)
            clear &= std::hypot(d.x - x, d.y - y) > d.r + r + 30;
        if (!clear)
            continue;
        discs.push_back({x, y, r});
        const double angle = 6.283185307 * unit(random);
        std::vector<Vec2> corners;
        // The disc is already in the list, so the first obstacle has four sides, the second three,
        // and so on in turn. 40 obstacles give 20 * 4 + 20 * 3 = 140 walls, and the room adds 4.
        // Corners lie on the rim, so a polygon never leaves its disc.
        const int sides = discs.size() % 2 ? 4 : 3;
        for (int k = 0; k < sides; ++k) {
            const double a = angle + k * 6.283185307 / sides;
            corners.push_back(Vec2{float(x + r * std::cos(a)), float(y + r * std::sin(a))});
        }
        AddPolygon(room, corners);
    }
    // Free floor in any room, because the discs stay 40 units from the walls.
    room->plane.seeds = {{20.0, 20.0}};
    // Keeps one unit from the outer walls, so no point falls on them or outside the room.
    std::uniform_real_distribution<float> anywhere(1.0f, float(ROOM) - 1.0f);
    while (room->points.size() < QUERIES)
        room->points.push_back(Vec2{anywhere(random), anywhere(random)});
    for (const Vec2& p : room->points)
        room->peerPoints.emplace_back(p.x, p.y);
}

// Returns null when building or loading fails; Room checks for that before it uses the map.
PathMap* LoadOurs(const BenchRoom& room) {
    PathBuildInput input;
    input.planes = {room.plane};
    input.propTable = {0};
    input.mapRect = Rect{0, 0, float(ROOM), float(ROOM)};
    TArray<uint8_t> bytes;
    if (!PathBuildChunk(input, &bytes))
        return nullptr;
    const uint32_t guid[4] = {1, 2, 3, 4};
    return PathLoad(guid, bytes.Count(), bytes.Ptr(), nullptr);
}

BenchRoom& Room(int obstacles) {
    // Each size is built on first use and kept, since four benchmarks share it and each may be
    // called several times. References into a std::map stay valid when others are added, and the
    // room is filled in place, as its point location requires.
    static std::map<int, BenchRoom> rooms;
    auto found = rooms.find(obstacles);
    if (found != rooms.end())
        return found->second;
    BenchRoom& room = rooms[obstacles];
    MakeRoom(&room, obstacles);
    room.path = LoadOurs(room);
    CGAL::insert(room.arrangement, room.segments.begin(), room.segments.end());
    // Attached after all walls are in, so its search structure is built over the finished
    // arrangement instead of following each insertion.
    room.location = new PointLocation(room.arrangement);
    if (!room.path) {
        std::fprintf(stderr, "BenchPathBuild: the room of %d obstacles failed to build\n", obstacles);
        std::exit(1);
    }
    // Both must find the same free space: a point in a trapezoid lies in the arrangement's bounded
    // face inside the room's walls, and no trapezoid holds a point in an obstacle.
    uint32_t disagree = 0;
    for (uint32_t i = 0; i < QUERIES; ++i) {
        const PathTrapezoid* t =
            PathFindTrapezoid(room.path, PathPoint{room.points[i].x, room.points[i].y, 0, nullptr});
        const auto where = room.location->locate(room.peerPoints[i]);
        // locate returns a vertex, an edge or a face. For a point exactly on a wall or corner this
        // pointer is null, and the comparison below leaves that point out.
        const Arrangement::Face_const_handle* face = boost::get<Arrangement::Face_const_handle>(&where);
        // The room's interior is the one face whose outer boundary is the room's walls: it has
        // holes, the obstacles have none.
        const bool free = face && !(*face)->is_unbounded() && (*face)->number_of_holes() > 0;
        disagree += face && (t != nullptr) != free;
    }
    // A single difference ends the program, as times for two maps that disagree would not be
    // comparable.
    if (disagree) {
        std::fprintf(stderr, "BenchPathBuild: %u points located differently in the room of %d\n", disagree,
                     obstacles);
        std::exit(1);
    }
    return room;
}

void Build_Ours(benchmark::State& state) {
    const BenchRoom& room = Room(int(state.range(0)));
    TArray<uint8_t> bytes;
    for (auto _ : state) {
        // The buffer is reused, so each round starts from an empty one and holds a single written
        // plane.
        bytes.Clear();
        if (!PathBuildPlaneWrite(0, room.plane, &bytes))
            state.SkipWithError("build failed");
        benchmark::DoNotOptimize(bytes.Ptr());
    }
    state.counters["walls"] = double(room.plane.segments.size());
}

void Build_Peer(benchmark::State& state) {
    const BenchRoom& room = Room(int(state.range(0)));
    for (auto _ : state) {
        // Built anew and destroyed in each round, so teardown is part of the time. The location is
        // declared second and therefore goes first, while the arrangement it refers to still
        // exists.
        Arrangement arrangement;
        CGAL::insert(arrangement, room.segments.begin(), room.segments.end());
        PointLocation location(arrangement);
        benchmark::DoNotOptimize(&location);
    }
    state.counters["walls"] = double(room.segments.size());
}

void Locate_Ours(benchmark::State& state) {
    const BenchRoom& room = Room(int(state.range(0)));
    uint32_t k = 0;
    for (auto _ : state) {
        const Vec2& p = room.points[k];
        benchmark::DoNotOptimize(PathFindTrapezoid(room.path, PathPoint{p.x, p.y, 0, nullptr}));
        // Goes round the 4096 points in order; Locate_Peer uses the same index into the matching
        // list. Points inside obstacles are among them, so failed lookups are timed as well.
        k = (k + 1) % QUERIES;
    }
}

void Locate_Peer(benchmark::State& state) {
    const BenchRoom& room = Room(int(state.range(0)));
    uint32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(room.location->locate(room.peerPoints[k]));
        k = (k + 1) % QUERIES;
    }
}

BENCHMARK(Build_Ours)->Arg(40)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_Peer)->Arg(40)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(Locate_Ours)->Arg(40)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kNanosecond);
BENCHMARK(Locate_Peer)->Arg(40)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
