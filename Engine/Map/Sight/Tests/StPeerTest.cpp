// The line-of-sight layer against its peers: qhull's halfspace intersection for the build's
// vertex search, Bullet's ray test on the same solids as hulls, and a brute-force test of every
// placement for the tree walk.
#include "Engine/Map/Sight/Tests/StScene.h"
#include "Engine/Model/Model.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>
#include <libqhull_r/qhull_ra.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

using namespace SightTesting;
using Testing::SightBits;
using Testing::SightPlane;

namespace {

using StPoint = std::array<double, 3>;

// Solids in general position: no triple of planes near the determinant threshold, and no point of
// a triple just outside the solid, where the search's tolerances would decide.
bool InGeneralPosition(const std::vector<SightPlane>& p) {
    // Tries every triple of planes. Points that the search and qhull could judge differently would
    // make the comparison fail for reasons of rounding, so such solids are refused here and
    // GeneralSolid draws another.
    const uint32_t n = uint32_t(p.size());
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            for (uint32_t k = j + 1; k < n; ++k) {
                // The cross product of the second and third normals; its dot product with the
                // first is the determinant of the triple.
                const double bc[3] = {double(p[j][1]) * p[k][2] - double(p[j][2]) * p[k][1],
                                      double(p[j][2]) * p[k][0] - double(p[j][0]) * p[k][2],
                                      double(p[j][0]) * p[k][1] - double(p[j][1]) * p[k][0]};
                const double det = p[i][0] * bc[0] + p[i][1] * bc[1] + p[i][2] * bc[2];
                // The search drops triples whose determinant is below 0.01. Values between 0.001
                // and 0.05 are too near that limit, so what passes is clearly parallel or clearly
                // not.
                if (std::fabs(det) > 0.001 && std::fabs(det) < 0.05)
                    return false;
                if (std::fabs(det) < 0.01)
                    continue;
                TArray<Vec3> point;
                const SightPlane three[3] = {p[i], p[j], p[k]};
                // Given just these three planes, the search returns their common point with no
                // other plane to cut it off.
                StSolidVertices(reinterpret_cast<const uint8_t*>(three), 3, &point);
                if (!point.Count())
                    continue;
                // The largest signed distance of the point from any plane, positive outside. Up to
                // 1e-4 it is a corner, and above 0.05 it is plainly outside. Between them lies the
                // search's tolerance of 0.01: a point 0.008 outside would be kept by the search
                // but is no corner for qhull.
                double worst = -1e30;
                for (const SightPlane& q : p)
                    worst = std::max(worst, q[0] * double(point[0].x) + q[1] * double(point[0].y) +
                                                q[2] * double(point[0].z) + q[3]);
                if (worst > 1e-4 && worst <= 0.05)
                    return false;
            }
    return true;
}

std::vector<SightPlane> GeneralSolid(std::mt19937& random, const float centre[3], float radius) {
    std::uniform_int_distribution<uint32_t> extra(0, 8);
    // Draws until a solid passes, with no limit on attempts. Rejected solids also use up random
    // numbers, so a change to the limits above changes every later solid of a seeded test.
    for (;;) {
        std::vector<SightPlane> planes = Testing::SightRandomSolid(random, centre, radius, extra(random));
        if (InGeneralPosition(planes))
            return planes;
    }
}

// Qhull takes a halfspace as a normal and an offset with the inside negative, which is how the
// planes are already stored. The centre must lie strictly inside the solid, as the dual hull is
// built around it.
std::vector<StPoint> QhullVertices(const std::vector<SightPlane>& planes, const float centre[3]) {
    qhT storage;
    qhT* qh = &storage;
    qh_zero(qh, stderr);
    std::vector<coordT> input;
    for (const SightPlane& plane : planes)
        input.insert(input.end(), plane.begin(), plane.end());
    char command[128];
    // Nine significant digits carry a float through text without loss.
    snprintf(command, sizeof command, "qhull H%.9g,%.9g,%.9g", centre[0], centre[1], centre[2]);
    std::vector<StPoint> out;
    // False tells qhull that it doesn't own the points, so input has to live until qhull is freed.
    const int failed = qh_new_qhull(qh, 4, int(planes.size()), input.data(), False, command, nullptr, stderr);
    if (!failed) {
        // FORALLfacets expects variables with exactly the names qh and facet.
        facetT* facet;
        // Each facet of the dual hull is one corner of the intersection.
        FORALLfacets {
            StPoint v;
            for (uint32_t k = 0; k < 3; ++k)
                v[k] = -facet->normal[k] / facet->offset + qh->feasible_point[k];
            out.push_back(v);
        }
    }
    // Long memory is freed first and then the short blocks, also after a failure. A failed run is
    // reported below and returns no points.
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    EXPECT_EQ(failed, 0);
    return out;
}

double PointDistance(const StPoint& a, const StPoint& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// A random rigid placement: forward and up orthonormal, scale 0.5 .. 2.
void RandomPlacement(std::mt19937& random, float extent, PropsPlacement* p) {
    // Overwrites position, forward, up and scale, and leaves the model and key that scene.Prop
    // set.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), scale(0.5f, 2.0f);
    p->position = Vec3{unit(random) * extent, unit(random) * extent, unit(random) * 20.0f};
    double f[3] = {unit(random), unit(random), unit(random) * 0.3};
    double u[3] = {unit(random) * 0.3, unit(random) * 0.3, -1.0};
    // The small term prevents a division by zero should all three draws be 0.
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) + 1e-9;
    for (double& v : f)
        v /= fl;
    // Removes from up its part along forward, which makes the two perpendicular; up is normalised
    // after that because the subtraction shortens it.
    const double along = u[0] * f[0] + u[1] * f[1] + u[2] * f[2];
    for (uint32_t k = 0; k < 3; ++k)
        u[k] -= along * f[k];
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    p->forward = Vec3{float(f[0]), float(f[1]), float(f[2])};
    p->up = Vec3{float(u[0] / ul), float(u[1] / ul), float(u[2] / ul)};
    p->scale = scale(random);
}

// The exact clip of a model-space segment against a solid whose planes are moved out by grow;
// whether it meets the solid and where it enters.
bool ExactHit(const std::vector<SightPlane>& planes, const StPoint& a, const StPoint& b, double grow,
              double* enter) {
    // Keeps the part [t0, t1] of the segment that is behind all the planes handled so far. With a
    // equal to b no plane can narrow it, so the result simply tells whether the point is inside.
    // When one plane has both ends in front, the function returns without writing enter.
    double t0 = 0.0, t1 = 1.0;
    for (const SightPlane& q : planes) {
        const double s = q[0] * a[0] + q[1] * a[1] + q[2] * a[2] + q[3] - grow;
        const double e = q[0] * b[0] + q[1] * b[1] + q[2] * b[2] + q[3] - grow;
        if (s > 0 && e > 0)
            return false;
        // Exactly one end is in front here, so s - e can't be 0. With s = 3 and e = -1 the segment
        // enters at 3 / 4; with s = -1 and e = 3 it leaves at 1 / 4.
        if (s > 0)
            t0 = std::max(t0, s / (s - e));
        else if (e > 0)
            t1 = std::min(t1, s / (s - e));
    }
    *enter = t0;
    return t0 <= t1;
}

StPoint ToModel(const StPlacement& placement, const Vec3& p) {
    // The stored matrix already maps world to model, so it is applied without inverting.
    StPoint out;
    for (uint32_t r = 0; r < 3; ++r)
        out[r] = double(placement.m[r][0]) * p.x + double(placement.m[r][1]) * p.y +
                 double(placement.m[r][2]) * p.z + placement.m[r][3];
    return out;
}

// Every placement of a loaded layer tested as the tree walk tests it, in list order.
bool BruteForce(const CSight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float margin,
                float* fraction) {
    // Zero flags stand for ST_SOLID_SIGHT, as they do for StTestLine, with which this is compared.
    flags = flags ? flags : ST_SOLID_SIGHT;
    *fraction = 1.0f;
    const CStData* data = sight->data;
    for (uint32_t i = 0; i < data->placements.Count(); ++i) {
        const StPlacement& pl = data->placements[i];
        const float(*m)[4] = pl.m;
        // Computed in float on purpose: the caller compares fractions bit by bit at margin 0, and
        // doubles or another order of the sums could change the last bit.
        const Vec3 p0{m[0][0] * from.x + m[0][1] * from.y + m[0][2] * from.z + m[0][3],
                      m[1][0] * from.x + m[1][1] * from.y + m[1][2] * from.z + m[1][3],
                      m[2][0] * from.x + m[2][1] * from.y + m[2][2] * from.z + m[2][3]};
        const Vec3 p1{m[0][0] * to.x + m[0][1] * to.y + m[0][2] * to.z + m[0][3],
                      m[1][0] * to.x + m[1][1] * to.y + m[1][2] * to.z + m[1][3],
                      m[2][0] * to.x + m[2][1] * to.y + m[2][2] * to.z + m[2][3]};
        const uint8_t* model = data->models.Ptr() + pl.model;
        for (uint32_t s = 0; s < StLoadU32(model); ++s) {
            // Solid offsets count from the start of the whole model block, not from this model.
            const uint8_t* solid = data->models.Ptr() + StLoadU32(model + 4 + 4 * s);
            const uint32_t solidFlags = StLoadU32(solid);
            const uint32_t state = sight->states[i];
            // A solid takes part if it shares bit 4 or 8 with the flags asked for. Its bits 1 and
            // 2 then tie it to state 1 or state 2, and with neither bit set it counts in every
            // state.
            if (!(solidFlags & flags & 0xC) || ((solidFlags & 1) && state != 1) ||
                ((solidFlags & 2) && state != 2))
                continue;
            float t = 1.0f;
            const bool hit = margin == 0.0f
                                 ? StSolidTestPlain(solid + 8, StLoadU32(solid + 4), p0, p1, &t)
                                 : StSolidTestGrown(solid + 8, StLoadU32(solid + 4), p0, p1, margin, &t);
            // The nearest entry wins, and the strict comparison means that a solid met just at the
            // far end, t = 1, is no hit.
            if (hit && t < *fraction)
                *fraction = t;
        }
    }
    return *fraction < 1.0f;
}

}  // namespace

TEST(SightPeers, VerticesAndBoundsMatchQhullsHalfspaceIntersection) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(0.5f, 5.0f);
    // A box first, which pins the reading of qhull's facets.
    const float origin[3] = {0, 0, 0};
    // A box gives 8 corners, so a wrong reading of the facets shows here before any random solid
    // is tried.
    EXPECT_EQ(QhullVertices(Testing::SightBox(-1, -2, -3, 1, 2, 3), origin).size(), 8u);
    for (uint32_t round = 0; round < 60; ++round) {
        // The solid is built around this centre, which also serves as the interior point qhull
        // needs.
        const float centre[3] = {unit(random) * 50, unit(random) * 50, unit(random) * 50};
        const std::vector<SightPlane> planes = GeneralSolid(random, centre, size(random));
        TArray<Vec3> found;
        StSolidVertices(reinterpret_cast<const uint8_t*>(planes.data()), uint32_t(planes.size()), &found);
        // The search gives a corner once for each plane triple that meets there, while qhull gives
        // it once, so points within 1e-4 are merged before counting.
        std::vector<StPoint> ours;
        for (const Vec3& v : found) {
            const StPoint p{v.x, v.y, v.z};
            if (std::none_of(ours.begin(), ours.end(),
                             [&](const StPoint& q) { return PointDistance(p, q) <= 1e-4; }))
                ours.push_back(p);
        }
        const std::vector<StPoint> peer = QhullVertices(planes, centre);
        ASSERT_EQ(ours.size(), peer.size()) << "round " << round;
        // Matching in one direction is enough, since the counts are already known to be equal.
        for (const StPoint& p : ours) {
            double nearest = 1e30;
            for (const StPoint& q : peer)
                nearest = std::min(nearest, PointDistance(p, q));
            EXPECT_LE(nearest, 1e-3) << "round " << round;
        }
        // The extremes on each axis are held to 1e-4, tighter than the 1e-3 allowed for single
        // points.
        for (uint32_t k = 0; k < 3; ++k) {
            auto less = [k](const StPoint& a, const StPoint& b) { return a[k] < b[k]; };
            EXPECT_NEAR((*std::min_element(ours.begin(), ours.end(), less))[k],
                        (*std::min_element(peer.begin(), peer.end(), less))[k], 1e-4)
                << "round " << round;
            EXPECT_NEAR((*std::max_element(ours.begin(), ours.end(), less))[k],
                        (*std::max_element(peer.begin(), peer.end(), less))[k], 1e-4)
                << "round " << round;
        }
    }
}

TEST(SightPeers, HitsAndEntriesMatchBulletsRayTest) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(1.0f, 6.0f);
    const float origin[3] = {0, 0, 0};
    const Rect mapRect{-120, -120, 120, 120};
    CScene scene;
    std::vector<std::vector<SightPlane>> solids;
    // The key is the prop's number, which later ties a loaded placement back to its solid.
    // RandomPlacement runs after Prop because it fills in the entry that Prop appended.
    for (uint32_t i = 0; i < 60; ++i) {
        solids.push_back(GeneralSolid(random, origin, size(random)));
        scene.Prop(scene.Model("solid" + std::to_string(i) + ".col", {{4, solids.back()}}), Vec3{}, i);
        RandomPlacement(random, 100.0f, &scene.props.back());
    }
    CSight* sight = scene.Load(mapRect);
    ASSERT_NE(sight, nullptr);
    // If the build left out a prop, the Bullet world would hold a solid that the layer lacks.
    ASSERT_EQ(sight->data->placements.Count(), solids.size());

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    std::vector<std::unique_ptr<btConvexHullShape>> shapes;
    // The Bullet world holds plain pointers to these, and they are destroyed before it, so the
    // objects are taken out of it at the end of the test.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<uint32_t> solidOf(sight->data->placements.Count());
    for (uint32_t i = 0; i < solids.size(); ++i) {
        const PropsPlacement& p = scene.props[i];
        float rows[3][4];
        ModelBuildAxes(p.position, p.forward, p.up, p.scale, rows[0], rows[1], rows[2]);
        auto shape = std::make_unique<btConvexHullShape>();
        // Bullet's exact (GJK) ray cast needs a margin to meet a hull; 1e-3 is within what the
        // segments keep clear of (its approximate cast, which takes margin 0, misses by far more).
        shape->setMargin(1e-3f);
        // The corners are moved to world space here and the object keeps its identity transform,
        // so both sides measure fractions along the same segment.
        for (const StPoint& v : QhullVertices(solids[i], origin)) {
            btScalar w[3];
            for (uint32_t r = 0; r < 3; ++r)
                w[r] = btScalar(rows[r][0] * v[0] + rows[r][1] * v[1] + rows[r][2] * v[2] + rows[r][3]);
            // False puts off the bounds update for each point; the single recalcLocalAabb call
            // below does it once.
            shape->addPoint(btVector3(w[0], w[1], w[2]), false);
        }
        shape->recalcLocalAabb();
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        world.addCollisionObject(object.get());
        shapes.push_back(std::move(shape));
        objects.push_back(std::move(object));
    }
    // The loaded placements are in tree order; each carries its prop's number as its key.
    for (uint32_t j = 0; j < solidOf.size(); ++j)
        solidOf[j] = sight->data->placements[j].key;
    world.updateAabbs();

    uint32_t hits = 0, compared = 0;
    // Unusable segments don't count towards the 400. The cap of 4000 rounds ends the loop if too
    // few are usable, and the check on compared then fails.
    for (uint32_t round = 0; compared < 400 && round < 4000; ++round) {
        const Vec3 from{unit(random) * 120, unit(random) * 120, unit(random) * 25};
        const Vec3 to{unit(random) * 120, unit(random) * 120, unit(random) * 25};
        // Starting outside every solid, and not grazing any.
        bool usable = true;
        for (uint32_t j = 0; j < solidOf.size() && usable; ++j) {
            const StPlacement& pl = sight->data->placements[j];
            const StPoint a = ToModel(pl, from), b = ToModel(pl, to);
            double enter = 0.0;
            // If moving the planes out and in by 1e-3 gives the same answer, the segment clearly
            // hits or clearly misses. A segment passing 0.0005 outside a face would meet the grown
            // solid but not the shrunk one, and is skipped.
            const bool grown = ExactHit(solids[solidOf[j]], a, b, 1e-3, &enter);
            const bool shrunk = ExactHit(solids[solidOf[j]], a, b, -1e-3, &enter);
            // A segment of no length tests whether the start point is inside the grown solid.
            const bool startsInside = ExactHit(solids[solidOf[j]], a, a, 1e-3, &enter);
            usable = grown == shrunk && !startsInside;
        }
        if (!usable)
            continue;
        ++compared;
        float ours = 1.0f;
        const bool hit = StTestLine(sight, from, to, 0, &ours, 0.0f);
        btCollisionWorld::ClosestRayResultCallback callback(btVector3(from.x, from.y, from.z),
                                                            btVector3(to.x, to.y, to.z));
        callback.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        world.rayTest(callback.m_rayFromWorld, callback.m_rayToWorld, callback);
        ASSERT_EQ(hit, callback.hasHit()) << "round " << round;
        if (hit) {
            ++hits;
            EXPECT_NEAR(ours, callback.m_closestHitFraction, 1e-3) << "round " << round;
        }
    }
    EXPECT_EQ(compared, 400u);
    // Guards against a run that proves little because nearly all segments hit or nearly all miss.
    EXPECT_GT(hits, 40u);
    EXPECT_LT(hits, 360u);
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
    StDestroy(sight);
}

TEST(SightPeers, TreeWalkAgreesWithTestingEveryPlacement) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(0.5f, 8.0f);
    std::uniform_int_distribution<uint32_t> pick(0, 1 << 30);
    const float origin[3] = {0, 0, 0};
    for (uint32_t scenes = 0; scenes < 3; ++scenes) {
        CScene scene;
        std::vector<const char16_t*> models;
        for (uint32_t i = 0; i < 8; ++i) {
            std::vector<Testing::SightSolid> solids;
            // Models have one to three solids, so a placement can offer several entries and the
            // nearest must be found.
            for (uint32_t s = 0; s <= i % 3; ++s)
                solids.push_back({pick(random) % 5, GeneralSolid(random, origin, size(random))});
            models.push_back(scene.Model("m" + std::to_string(i) + ".col", solids));
        }
        for (uint32_t i = 0; i < 400; ++i) {
            // Every third prop has no key; the others have a key of their own, so a state set
            // below reaches one placement.
            scene.Prop(models[pick(random) % models.size()], Vec3{}, i % 3 ? i : ST_KEY_NONE);
            RandomPlacement(random, 400.0f, &scene.props.back());
            if (i % 7 == 0)
                scene.props.back().scale = 20.0f;  // a few large ones high in the tree
        }
        CSight* sight = scene.Load(Rect{-400, -400, 400, 400});
        ASSERT_NE(sight, nullptr);
        // Multiples of 3 are carried by no placement, and setting their state has no effect.
        for (uint32_t key = 1; key < 400; ++key)
            StSetPlacementState(sight, key, pick(random) % 3);
        const uint32_t flagChoices[] = {0, 4, 8, 0x1C};
        uint32_t hits = 0;
        for (uint32_t round = 0; round < 600; ++round) {
            // The map ends at 400, so some segments start or end beyond it.
            const Vec3 from{unit(random) * 450, unit(random) * 450, unit(random) * 30};
            Vec3 to{unit(random) * 450, unit(random) * 450, unit(random) * 30};
            if (round % 3 == 0)  // shorter segments too
                to = Vec3{from.x + unit(random) * 40, from.y + unit(random) * 40, from.z + unit(random) * 10};
            // The flags repeat every 4 rounds and the short segments every 3, so each choice of
            // flags meets both long and short ones.
            const uint32_t flags = flagChoices[round % 4];
            for (float margin : {0.0f, -0.5f, 0.5f, 3.0f}) {
                float tree = 1.0f, brute = 1.0f;
                const bool treeHit = StTestLine(sight, from, to, flags, &tree, margin);
                const bool bruteHit = BruteForce(sight, from, to, flags, margin, &brute);
                if (margin == 0.0f) {
                    ASSERT_EQ(treeHit, bruteHit) << "round " << round << " margin " << margin;
                    // Both sides run the same solid tests on the same float points, and a minimum
                    // doesn't depend on order, so the fractions must agree to the bit.
                    ASSERT_EQ(SightBits(tree), SightBits(brute)) << "round " << round << " margin " << margin;
                    hits += treeHit;
                } else {
                    // A positive margin steers only the walk above the first crossing, and the grown
                    // test of a shrinking one can meet a solid beside its cells: never nearer.
                    ASSERT_TRUE(!treeHit || bruteHit) << "round " << round;
                    // Holds on a miss too, as both fractions are then 1.
                    ASSERT_GE(tree, brute) << "round " << round;
                }
            }
        }
        EXPECT_GT(hits, 50u);
        StDestroy(sight);
    }
}
