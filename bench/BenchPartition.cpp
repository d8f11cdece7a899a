// The spatial partition against a Boost.Geometry R-tree on one frame's work: 2,000 circles move a
// little and are updated, then 500 rectangles are queried for the objects they may touch (each
// object taken once per query).
#include "Engine/Services/Partition.h"
#include "bench/BenchRatio.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BgPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BgBox = bg::model::box<BgPoint>;
using BgValue = std::pair<BgBox, uint32_t>;

constexpr uint32_t BENCH_OBJECTS = 2000;
constexpr uint32_t BENCH_QUERIES = 500;
// Half the side of a square area centred on the origin, so the side is 15360 units: 40, 20 or 10
// cells for the three cell sizes registered below.
constexpr float BENCH_HALF = 7680.0f;

// The partition's record is embedded in the object, and SetRecordOffset tells the partition where
// it lies. The id is the object's index in the scene, which the queries use to index their stamps.
struct BenchObject {
    IPartition::Record m_part;
    float x, y, r, dx, dy;
    uint32_t id;
};

// The fixed seed gives both sides the same circles, steps and rectangles, provided the order of
// the draws stays as it is. The object vector gets its full size at once and is not resized later,
// so pointers handed to the partition stay valid.
struct BenchScene {
    BenchScene() : objects(BENCH_OBJECTS) {
        std::mt19937 rng(2000);
        // Centres stay 200 units from the edges and radii end at 100, so each circle starts wholly
        // inside the area.
        std::uniform_real_distribution<float> pos(-BENCH_HALF + 200, BENCH_HALF - 200), step(-8, 8),
            rad(20, 100);
        for (uint32_t i = 0; i < BENCH_OBJECTS; ++i) {
            BenchObject& o = objects[i];
            o.x = pos(rng);
            o.y = pos(rng);
            o.r = rad(rng);
            o.dx = step(rng);
            o.dy = step(rng);
            o.id = i;
        }
        // Four frames' worth of rectangles, used in turn. Sides run from 300 + 20 * 10 = 500 to
        // 300 + 100 * 10 = 1300 units, so a rectangle near an edge may reach past the area.
        for (uint32_t i = 0; i < BENCH_QUERIES * 4; ++i) {
            const float x = pos(rng), y = pos(rng), w = 300 + rad(rng) * 10, h = 300 + rad(rng) * 10;
            queries.push_back(Rect{x - w / 2, y - h / 2, x + w / 2, y + h / 2});
        }
    }
    // Moves every object, bouncing off the area's edges.
    void Move() {
        // The test looks at the position after the step and turns the step around before it is
        // taken, so the circle stays inside. With r = 50 the upper limit is 7630: from x = 7628
        // with dx = 5 the step becomes -5 and x ends at 7623.
        for (BenchObject& o : objects) {
            if (o.x + o.dx < -BENCH_HALF + o.r || o.x + o.dx > BENCH_HALF - o.r)
                o.dx = -o.dx;
            if (o.y + o.dy < -BENCH_HALF + o.r || o.y + o.dy > BENCH_HALF - o.r)
                o.dy = -o.dy;
            o.x += o.dx;
            o.y += o.dy;
        }
    }
    std::vector<BenchObject> objects;
    std::vector<Rect> queries;
};

BgBox BoxOf(const BenchObject& o) {
    return BgBox(BgPoint(o.x - o.r, o.y - o.r), BgPoint(o.x + o.r, o.y + o.r));
}

void Partition_Ours(benchmark::State& state) {
    BenchScene scene;
    CPartition part;
    part.SetRecordOffset(LinkOffsetOf(&BenchObject::m_part));
    part.Create(Rect{-BENCH_HALF, -BENCH_HALF, BENCH_HALF, BENCH_HALF}, uint32_t(state.range(0)));
    for (BenchObject& o : scene.objects)
        part.InsertCircle(&o, o.x, o.y, o.r);
    std::vector<uint32_t> stamp(BENCH_OBJECTS, 0);
    uint32_t frame = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        scene.Move();
        // The same call that first inserted the objects also updates them after a move; there is
        // no removal as in the peer.
        for (BenchObject& o : scene.objects)
            part.InsertCircle(&o, o.x, o.y, o.r);
        for (uint32_t q = 0; q < BENCH_QUERIES; ++q) {
            PartitionCellRect cells;
            // Frame 5, query 3 takes rectangle (5 * 500 + 3) % 2000 = 503, so the rectangles
            // repeat after four frames.
            part.RectToCells(&cells, scene.queries[(frame * BENCH_QUERIES + q) % scene.queries.size()]);
            part.Query(cells);
            // A new mark for each query makes all earlier stamps stale at once, without clearing
            // 2000 entries. An object met again in another cell already carries the mark and is
            // not counted twice.
            const uint32_t mark = ++part.m_queryCounter;
            for (IPartition::Cell* cell : part.QueryResult()) {
                for (IPartition::Tag* tag = cell->m_tags.Head(); tag; tag = cell->m_tags.Next(tag)) {
                    const uint32_t id = static_cast<BenchObject*>(tag->m_object)->id;
                    if (stamp[id] != mark) {
                        stamp[id] = mark;
                        ++found;
                    }
                }
            }
        }
        ++frame;
    }
    part.Destroy();
    benchmark::DoNotOptimize(found);
    state.counters["found/query"] = double(found) / double(frame * BENCH_QUERIES);
}

void Partition_Peer(benchmark::State& state) {
    BenchScene scene;
    bgi::rtree<BgValue, bgi::quadratic<16>> tree;
    for (const BenchObject& o : scene.objects)
        tree.insert(BgValue(BoxOf(o), o.id));
    uint32_t frame = 0;
    uint64_t found = 0;
    std::vector<BgValue> result;
    for (auto _ : state) {
        // The tree finds a value to remove by its box and id, so removal must come before Move,
        // while BoxOf still gives the box that was inserted. After the move nothing would match
        // and the old boxes would pile up.
        for (const BenchObject& o : scene.objects)
            tree.remove(BgValue(BoxOf(o), o.id));
        scene.Move();
        for (const BenchObject& o : scene.objects)
            tree.insert(BgValue(BoxOf(o), o.id));
        for (uint32_t q = 0; q < BENCH_QUERIES; ++q) {
            const Rect& r = scene.queries[(frame * BENCH_QUERIES + q) % scene.queries.size()];
            // back_inserter appends, so without this the results of earlier queries would be
            // counted again.
            result.clear();
            tree.query(bgi::intersects(BgBox(BgPoint(r.x0, r.y0), BgPoint(r.x1, r.y1))),
                       std::back_inserter(result));
            found += result.size();
        }
        ++frame;
    }
    benchmark::DoNotOptimize(found);
    // The average number of objects per query. Here the bounding boxes are tested against the
    // rectangle itself, whereas the partition returns the contents of whole cells, so the two
    // averages may differ.
    state.counters["found/query"] = double(found) / double(frame * BENCH_QUERIES);
}

// Cells of 4, 8 and 16 tiles (384, 768 and 1536 units); the peer runs once per size so that each
// pair prints a ratio.
BENCHMARK(Partition_Ours)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(Partition_Peer)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
