// The line-of-sight test beside Bullet's ray test (a dynamic AABB tree broad phase over convex
// hulls) on the same solids of a map with thousands of placements: camera-length and
// occlusion-length segments, the same segments for both.
#include "BenchRatio.h"
#include "Engine/Map/Sight/St.h"
#include "Engine/Model/Model.h"
#include "Testing/SightFixture.h"

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Compares two line tests over one scene built on first use and shared by all four benchmarks.
// Random convex solids are written out as model files, placed 4000 times and turned into a sight
// chunk that is loaded for our side. The same solids, reduced to their corners and moved by the
// same placements, become Bullet hulls in a collision world. One loop then walks a list of
// segments and calls one side or the other. The share of hits is reported beside the time, so a
// disagreement between the two scenes shows up there.
constexpr float HALF = 6144.0f;  // a map of 4 x 4 chunks
constexpr uint32_t MODELS = 12;
// With 12 models each solid is placed 333 or 334 times.
constexpr uint32_t PLACEMENTS = 4000;
constexpr uint32_t SEGMENTS = 1024;

struct Segment {
    Vec3 from, to;
};

// The collision world keeps plain pointers to its parts, objects and shapes. Holding these by
// unique_ptr keeps their addresses fixed while the vectors grow and the struct is returned.
struct BenchSightMap {
    CSight* sight = nullptr;
    std::vector<Segment> camera, occlusion;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btCollisionWorld> world;
    std::vector<std::unique_ptr<btConvexHullShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
};

// The corners of a solid, for the peer's hulls.
std::vector<Vec3> Corners(const std::vector<Testing::SightPlane>& planes) {
    std::vector<Vec3> corners;
    const uint32_t n = uint32_t(planes.size());
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            for (uint32_t k = j + 1; k < n; ++k) {
                const auto &a = planes[i], &b = planes[j], &c = planes[k];
                const double bc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2],
                                      b[0] * c[1] - b[1] * c[0]};
                const double ca[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2],
                                      c[0] * a[1] - c[1] * a[0]};
                const double ab[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                      a[0] * b[1] - a[1] * b[0]};
                const double det = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
                // Planes that are parallel or share a direction have no single common point, and
                // dividing by their determinant would give a meaningless one.
                if (std::fabs(det) < 1e-6)
                    continue;
                double p[3];
                for (uint32_t r = 0; r < 3; ++r)
                    p[r] = -(a[3] * bc[r] + b[3] * ca[r] + c[3] * ab[r]) / det;
                bool inside = true;
                // The inside of a plane is where its expression is zero or less. The tolerance is
                // needed because rounding leaves a corner slightly off the three planes that
                // formed it.
                for (const auto& q : planes)
                    inside = inside && q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] <= 1e-4;
                if (inside)
                    corners.push_back(Vec3{float(p[0]), float(p[1]), float(p[2])});
            }
    return corners;
}

// The benchmarks call this before their timed loops, so building the scene is never measured.
BenchSightMap& Map() {
    static BenchSightMap map = [] {
        BenchSightMap m;
        // The fixed seed gives the same scene and segments on each run. Draws are taken in
        // sequence, so adding or removing one changes everything generated after it.
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(8.0f, 60.0f), scale(0.8f, 1.5f);
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "BenchSight";
        std::filesystem::create_directories(dir);
        const float origin[3] = {0, 0, 0};
        std::vector<std::vector<Testing::SightPlane>> solids;
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < MODELS; ++i) {
            solids.push_back(Testing::SightRandomSolid(random, origin, size(random), 4));
            const std::string file = (dir / ("m" + std::to_string(i) + ".col")).string();
            const std::vector<uint8_t> bytes = Testing::SightCollisionFile({{0, solids.back()}});
            FILE* out = std::fopen(file.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
            names.push_back(std::u16string(file.begin(), file.end()));
        }
        std::vector<PropsPlacement> props;
        // The placements hold pointers into the name strings, so the list of names must be
        // complete before this loop and stay alive until the chunk is built.
        for (uint32_t i = 0; i < PLACEMENTS; ++i) {
            const float angle = unit(random) * 3.14159f;
            props.push_back(
                PropsPlacement{names[i % MODELS].c_str(),
                               Vec3{unit(random) * HALF, unit(random) * HALF, unit(random) * 20.0f},
                               Vec3{std::cos(angle), std::sin(angle), 0.0f}, Vec3{0, 0, -1}, scale(random),
                               0xFFFFFFFFu, 0, i});
        }
        StBuildInput input;
        input.props = props.data();
        input.propCount = uint32_t(props.size());
        const Rect rect{-HALF, -HALF, HALF, HALF};
        const uint8_t stripped[] = {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
        TArray<uint8_t> chunk;
        StBloat(rect, sizeof stripped, stripped, input, &chunk);
        m.sight = StLoad(rect, rect, chunk.Ptr(), chunk.Count());
        // The placements refer to the model files by path, so the files go only after the chunk
        // has been built and loaded.
        std::filesystem::remove_all(dir);

        m.config = std::make_unique<btDefaultCollisionConfiguration>();
        m.dispatcher = std::make_unique<btCollisionDispatcher>(m.config.get());
        m.broadphase = std::make_unique<btDbvtBroadphase>();
        m.world = std::make_unique<btCollisionWorld>(m.dispatcher.get(), m.broadphase.get(), m.config.get());
        std::vector<std::vector<Vec3>> corners;
        for (const auto& solid : solids)
            corners.push_back(Corners(solid));
        for (const PropsPlacement& p : props) {
            float rows[3][4];
            ModelBuildAxes(p.position, p.forward, p.up, p.scale, rows[0], rows[1], rows[2]);
            auto shape = std::make_unique<btConvexHullShape>();
            // Bullet gives a hull a collision margin by default, which would make the peer's
            // solids larger than ours.
            shape->setMargin(0.0f);
            // Picks the solid by the same remainder that chose the model's file name, which keeps
            // both scenes alike.
            for (const Vec3& v : corners[p.propIndex % MODELS]) {
                float w[3];
                for (uint32_t r = 0; r < 3; ++r)
                    w[r] = rows[r][0] * v.x + rows[r][1] * v.y + rows[r][2] * v.z + rows[r][3];
                // The corner goes in already in world space, so the object keeps its identity
                // transform and each placement needs a shape of its own. The false puts off the
                // bounding box, which is computed once after the last point.
                shape->addPoint(btVector3(w[0], w[1], w[2]), false);
            }
            shape->recalcLocalAabb();
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shape.get());
            m.world->addCollisionObject(object.get());
            m.shapes.push_back(std::move(shape));
            m.objects.push_back(std::move(object));
        }
        m.world->updateAabbs();

        // Camera segments run from an eye up to 600 units to its target; occlusion segments from the
        // listener up to 3000 units to a sound.
        for (uint32_t i = 0; i < SEGMENTS; ++i) {
            // The factor 0.9 keeps starting points within 5530 units of the centre on each axis,
            // so camera targets, at most 420 further, stay on the map. The offsets reach about 594
            // units diagonally for the camera and 2970 for occlusion.
            const Vec3 a{unit(random) * HALF * 0.9f, unit(random) * HALF * 0.9f,
                         -100.0f - 200.0f * unit(random)};
            m.camera.push_back(Segment{a, Vec3{a.x + unit(random) * 420, a.y + unit(random) * 420, 0.0f}});
            m.occlusion.push_back(Segment{
                Vec3{a.x, a.y, -40.0f}, Vec3{a.x + unit(random) * 2100, a.y + unit(random) * 2100, -10.0f}});
        }
        return m;
    }();
    return map;
}

// The flags go to our test alone; Bullet's ray takes no counterpart here.
void Run(benchmark::State& state, const std::vector<Segment>& segments, bool ours, uint32_t flags) {
    BenchSightMap& map = Map();
    uint32_t hits = 0, k = 0;
    for (auto _ : state) {
        const Segment& s = segments[k];
        if (ours) {
            float fraction = 1.0f;
            hits += StTestLine(map.sight, s.from, s.to, flags, &fraction, 0.0f);
            benchmark::DoNotOptimize(fraction);
        } else {
            const btVector3 from(s.from.x, s.from.y, s.from.z), to(s.to.x, s.to.y, s.to.z);
            // Made anew for each ray, because it carries the closest hit found so far and would
            // otherwise cut the next ray short.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            map.world->rayTest(from, to, callback);
            hits += callback.hasHit();
            benchmark::DoNotOptimize(callback.m_closestHitFraction);
        }
        // Each run starts at the first segment and wraps after 1024, so both sides meet the
        // segments in the same order.
        k = (k + 1) % SEGMENTS;
    }
    // The two sides may run different numbers of passes, and a last partial round of the list can
    // shift this share slightly.
    state.counters["hit"] = double(hits) / double(state.iterations());
}

void SightCamera_Ours(benchmark::State& state) {
    Run(state, Map().camera, true, 4);
}
void SightCamera_Peer(benchmark::State& state) {
    Run(state, Map().camera, false, 4);
}
void SightOcclusion_Ours(benchmark::State& state) {
    // These flags contain the camera's 0x04 and add 0x08 and 0x10.
    Run(state, Map().occlusion, true, 0x1C);
}
void SightOcclusion_Peer(benchmark::State& state) {
    Run(state, Map().occlusion, false, 0x1C);
}

// The names must differ only in _Ours and _Peer for the ratios to find the pairs.
BENCHMARK(SightCamera_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(SightCamera_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(SightOcclusion_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(SightOcclusion_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
