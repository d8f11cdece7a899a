#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MeshReduceInt.h"
#include "Engine/Model/Tests/MeshReducePlain.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

// Position plus one texture coordinate pair.
struct Vtx {
    float x, y, z, u, v;
};
constexpr uint32_t FORMAT_UV = GR_FVF_POSITION | 0x100;

struct Mesh {
    std::vector<Vtx> vertices;
    std::vector<uint16_t> indices;
    uint32_t Triangles() const { return uint32_t(indices.size() / 3); }
};

// An n x n grid of quads in the z = 0 plane, wound counter-clockwise seen from +z. With seam, the
// vertices of column seamColumn exist twice (different u), the right half using the copies.
Mesh Grid(uint32_t n, bool seam = false, uint32_t seamColumn = 0) {
    Mesh m;
    const uint32_t row = n + 1;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            m.vertices.push_back({float(x), float(y), 0, float(x) / n, float(y) / n});
    std::vector<uint16_t> copy((n + 1), 0);
    if (seam) {
        for (uint32_t y = 0; y <= n; ++y) {
            copy[y] = uint16_t(m.vertices.size());
            m.vertices.push_back(
                {float(seamColumn), float(y), 0, 1.0f + float(seamColumn) / n, float(y) / n});
        }
    }
    auto at = [&](uint32_t x, uint32_t y, bool right) -> uint16_t {
        if (seam && x == seamColumn && right)
            return copy[y];
        return uint16_t(y * row + x);
    };
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const bool right = x >= seamColumn;
            const uint16_t a = at(x, y, right), b = at(x + 1, y, right), c = at(x + 1, y + 1, right),
                           d = at(x, y + 1, right);
            m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
        }
    return m;
}

// A UV sphere whose longitude 0 is a texture seam (its vertices exist twice) and whose poles are
// one vertex each.
Mesh SeamedSphere(uint32_t rings, uint32_t segments) {
    Mesh m;
    const float pi = 3.14159265f;
    m.vertices.push_back({0, 0, 1, 0.5f, 0});
    for (uint32_t r = 1; r < rings; ++r) {
        const float theta = pi * float(r) / float(rings);
        for (uint32_t s = 0; s <= segments; ++s) {
            const float phi = 2 * pi * float(s % segments) / float(segments);
            m.vertices.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                  std::cos(theta), float(s) / float(segments), float(r) / float(rings)});
        }
    }
    const uint16_t south = uint16_t(m.vertices.size());
    m.vertices.push_back({0, 0, -1, 0.5f, 1});
    auto ring = [&](uint32_t r, uint32_t s) { return uint16_t(1 + (r - 1) * (segments + 1) + s); };
    for (uint32_t s = 0; s < segments; ++s)
        m.indices.insert(m.indices.end(), {0, ring(1, s), ring(1, s + 1)});
    for (uint32_t r = 1; r + 1 < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s)
            m.indices.insert(m.indices.end(), {ring(r, s), ring(r + 1, s), ring(r + 1, s + 1), ring(r, s),
                                               ring(r + 1, s + 1), ring(r, s + 1)});
    for (uint32_t s = 0; s < segments; ++s)
        m.indices.insert(m.indices.end(), {ring(rings - 1, s), south, ring(rings - 1, s + 1)});
    return m;
}

// A cube with split normals: four vertices per face, three at each corner position.
Mesh SplitCube() {
    Mesh m;
    const int faces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    };
    for (const auto& f : faces) {
        const uint16_t base = uint16_t(m.vertices.size());
        for (const auto& c : f)
            m.vertices.push_back({float(c[0]), float(c[1]), float(c[2]), 0, 0});
        m.indices.insert(m.indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                           uint16_t(base + 2), uint16_t(base + 3)});
    }
    return m;
}

uint32_t Adjacency(const Mesh& m, MeshAdjacency* adj, float weld = 0.1f) {
    return MeshReduceAdjacency(sizeof(Vtx), uint32_t(m.vertices.size()), m.vertices.data(),
                               uint32_t(m.indices.size()), m.indices.data(), weld, adj);
}

// The triangle across each edge found by brute force, by vertex numbers and by exact positions.
void BruteAdjacency(const Mesh& m, std::vector<int32_t>* byVertex, std::vector<int32_t>* byPosition) {
    const uint32_t n = uint32_t(m.indices.size());
    auto same = [&](uint16_t a, uint16_t b) {
        return m.vertices[a].x == m.vertices[b].x && m.vertices[a].y == m.vertices[b].y &&
               m.vertices[a].z == m.vertices[b].z;
    };
    byVertex->assign(n, -1);
    byPosition->assign(n, -1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t a = m.indices[i], b = m.indices[i - i % 3 + (i % 3 + 1) % 3];
        for (uint32_t j = 0; j < n; ++j) {
            const uint16_t c = m.indices[j], d = m.indices[j - j % 3 + (j % 3 + 1) % 3];
            if ((*byVertex)[i] < 0 && c == b && d == a)
                (*byVertex)[i] = int32_t(j / 3);
            if ((*byPosition)[i] < 0 && same(c, b) && same(d, a))
                (*byPosition)[i] = int32_t(j / 3);
        }
    }
}

std::vector<uint16_t> Reduce(const Mesh& m, bool count, float bound, const std::vector<uint16_t>& locks,
                             uint32_t format = FORMAT_UV) {
    MeshAdjacency adj;
    Adjacency(m, &adj);
    // Without texture coordinates the vertices are bare 12-byte positions.
    std::vector<float> positions;
    for (const Vtx& v : m.vertices)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    const void* vertices =
        format == FORMAT_UV ? static_cast<const void*>(m.vertices.data()) : positions.data();
    TArray<uint16_t> out;
    out.Add(0xBEEF);  // appended to, not cleared
    if (count)
        MeshReduceToCount(format, uint32_t(m.vertices.size()), vertices, uint32_t(m.indices.size()),
                          m.indices.data(), uint32_t(locks.size()), locks.data(), adj, uint32_t(bound), 100,
                          100, &out);
    else
        MeshReduceToError(format, uint32_t(m.vertices.size()), vertices, uint32_t(m.indices.size()),
                          m.indices.data(), uint32_t(locks.size()), locks.data(), adj, bound, 100, 100, &out);
    EXPECT_EQ(out[0], 0xBEEF);
    return std::vector<uint16_t>(out.begin() + 1, out.end());
}

float NormalZ(const Mesh& m, const uint16_t* t) {
    const Vtx &a = m.vertices[t[0]], &b = m.vertices[t[1]], &c = m.vertices[t[2]];
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

std::vector<uint16_t> Border(uint32_t n) {
    std::vector<uint16_t> locks;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            if (x == 0 || y == 0 || x == n || y == n)
                locks.push_back(uint16_t(y * (n + 1) + x));
    return locks;
}

}  // namespace

TEST(MeshAdjacency, MatchesBruteForceOnGridSphereAndCube) {
    const Mesh meshes[] = {Grid(6), Grid(6, true, 3), SeamedSphere(6, 8), SplitCube()};
    for (const Mesh& m : meshes) {
        MeshAdjacency adj;
        EXPECT_EQ(Adjacency(m, &adj), 0u);
        std::vector<int32_t> byVertex, byPosition;
        BruteAdjacency(m, &byVertex, &byPosition);
        EXPECT_EQ(std::vector<int32_t>(adj.vertexAdj.begin(), adj.vertexAdj.end()), byVertex);
        EXPECT_EQ(std::vector<int32_t>(adj.positionAdj.begin(), adj.positionAdj.end()), byPosition);
    }
}

TEST(MeshAdjacency, SeamsBordersAndSharedGroups) {
    // Seam at column 3 of a 4 x 4 grid: the five seam positions are shared by two vertices each.
    const Mesh m = Grid(4, true, 3);
    MeshAdjacency adj;
    Adjacency(m, &adj);
    ASSERT_EQ(adj.sharedGroups.Count(), 15u);
    for (uint32_t g = 0; g < 5; ++g) {
        EXPECT_EQ(adj.sharedGroups[3 * g], 2);
        // Newest vertex first: the copy, then the grid vertex that made the position.
        EXPECT_EQ(adj.sharedGroups[3 * g + 1], 25 + g);
        EXPECT_EQ(adj.sharedGroups[3 * g + 2], 5 * g + 3);
    }
    uint32_t seamEdges = 0, borderEdges = 0;
    for (uint32_t i = 0; i < adj.positionAdj.Count(); ++i) {
        if (adj.positionAdj[i] < 0) {
            EXPECT_EQ(adj.vertexAdj[i], -1);
            ++borderEdges;
        } else if (adj.vertexAdj[i] != adj.positionAdj[i]) {
            EXPECT_EQ(adj.vertexAdj[i], -1);
            ++seamEdges;
        }
    }
    EXPECT_EQ(borderEdges, 16u);
    EXPECT_EQ(seamEdges, 8u);  // four seam edges, seen from both sides
    // The split cube: eight corners of three vertices each.
    MeshAdjacency cube;
    Adjacency(SplitCube(), &cube);
    EXPECT_EQ(cube.sharedGroups.Count(), 32u);
}

TEST(MeshAdjacency, InconsistentWindingIsReportedAndStillFilled) {
    Mesh m;
    m.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}};
    m.indices = {0, 1, 2, 1, 2, 3};  // edge (1, 2) runs the same way in both
    MeshAdjacency adj;
    EXPECT_EQ(Adjacency(m, &adj), 1u);
    EXPECT_EQ(adj.positionAdj.Count(), 6u);
    for (int32_t a : adj.positionAdj)
        EXPECT_EQ(a, -1);
}

TEST(MeshAdjacency, WeldingProbesOwnCellAndTheTwoAbove) {
    // Weld distance 0.1: cells of 1.0 along x + y + z. Vertices 0.02 apart on either side of a
    // cell boundary weld only when the one in the higher cell came first.
    struct Case {
        float first, second;
        uint32_t groups;
    } cases[] = {{0.99f, 1.01f, 0}, {1.01f, 0.99f, 3}, {0.5f, 0.5f, 3}, {0.5f, 0.65f, 0}};
    for (const Case& c : cases) {
        Mesh m;
        // A third vertex that no triangle uses still welds.
        m.vertices = {{c.first, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {5, 1, 0, 0, 0}, {c.second, 0, 0, 0, 0}};
        m.indices = {0, 1, 2};
        MeshAdjacency adj;
        Adjacency(m, &adj);
        EXPECT_EQ(adj.sharedGroups.Count(), c.groups) << c.first << " " << c.second;
        if (c.groups == 3) {
            EXPECT_EQ(adj.sharedGroups[1], 3);
            EXPECT_EQ(adj.sharedGroups[2], 0);
        }
    }
}

TEST(MeshReduce, CountModePerformsExactCollapsesAndKeepsWindingAndLocks) {
    const Mesh m = Grid(8);
    const std::vector<uint16_t> locks = Border(8);
    struct Case {
        uint32_t target, triangles;
    } cases[] = {{128, 128}, {500, 128}, {127, 128}, {125, 126}, {64, 64}};
    for (const Case& c : cases) {
        const std::vector<uint16_t> out = Reduce(m, true, float(c.target), locks);
        EXPECT_EQ(out.size() / 3, c.triangles) << c.target;
        std::set<uint16_t> used(out.begin(), out.end());
        for (uint16_t v : locks)
            EXPECT_TRUE(used.count(v)) << v;
        for (size_t t = 0; t < out.size(); t += 3) {
            EXPECT_GT(NormalZ(m, &out[t]), 0.0f);
            EXPECT_TRUE(out[t] != out[t + 1] && out[t + 1] != out[t + 2] && out[t] != out[t + 2]);
        }
    }
}

TEST(MeshReduce, ErrorModeAndAllLocked) {
    const Mesh m = Grid(6);
    // Error 0 collapses nothing; the surviving triangles keep input order.
    EXPECT_EQ(Reduce(m, false, 0.0f, {}), m.indices);
    std::vector<uint16_t> all(m.vertices.size());
    for (uint16_t i = 0; i < all.size(); ++i)
        all[i] = i;
    EXPECT_EQ(Reduce(m, true, 0, all), m.indices);
    EXPECT_EQ(Reduce(m, false, 1e30f, all), m.indices);
    // A flat grid with locked border reduces at no cost down to the border's fan.
    const std::vector<uint16_t> flat = Reduce(m, false, 1e-3f, Border(6), GR_FVF_POSITION);
    EXPECT_LT(flat.size(), m.indices.size() / 2);
    // Nothing folds over; a free collapse may leave slivers along the straight border (four times
    // nothing is still nothing).
    for (size_t t = 0; t < flat.size(); t += 3)
        EXPECT_GE(NormalZ(m, &flat[t]), 0.0f);
}

// An edge whose two removal costs are equal removes the second vertex of its first use. The ridge
// a-b is mirror-symmetric (x to -x swaps a and b), so both removals cost the same to the last bit;
// every other edge has a locked end and costs far more. The first use of a-b is triangle 0's
// (a, b): b goes onto a, and the triangles that keep b now name a.
TEST(MeshReduce, AnEdgeOfEqualCostsRemovesTheSecondVertexOfItsFirstUse) {
    Mesh m;
    m.vertices = {{-0.1f, 0, 0.5f, 0, 0}, {0.1f, 0, 0.5f, 0, 0}, {0, 1, 0, 0, 0},
                  {0, -1, 0, 0, 0},       {1, 0, 0, 0, 0},       {-1, 0, 0, 0, 0}};
    constexpr uint16_t A = 0, B = 1, C = 2, D = 3, E = 4, F = 5;
    m.indices = {A, B, C, B, A, D, B, E, C, B, D, E, A, C, F, A, F, D};
    const std::vector<uint16_t> out = Reduce(m, true, 4, {C, D, E, F}, GR_FVF_POSITION);
    EXPECT_EQ(out, (std::vector<uint16_t>{A, E, C, A, D, E, A, C, F, A, F, D}));
}

TEST(MeshReduce, SeamedSphereHalvesWithoutTearingTheSeam) {
    const Mesh m = SeamedSphere(10, 16);
    for (uint32_t format : {FORMAT_UV, GR_FVF_POSITION}) {
        const std::vector<uint16_t> out = Reduce(m, true, float(m.Triangles() / 2), {}, format);
        EXPECT_GE(out.size() / 3, m.Triangles() / 2);
        EXPECT_LT(out.size() / 3, m.Triangles());
        for (size_t t = 0; t < out.size(); t += 3) {
            const Vtx &a = m.vertices[out[t]], &b = m.vertices[out[t + 1]], &c = m.vertices[out[t + 2]];
            const float n[3] = {(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                                (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                                (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
            // Outward: the normal points away from the centre.
            EXPECT_GT(n[0] * (a.x + b.x + c.x) + n[1] * (a.y + b.y + c.y) + n[2] * (a.z + b.z + c.z), 0.0f)
                << format;
        }
        // Every edge of the reduced closed surface still has a neighbour by position.
        Mesh reduced = m;
        reduced.indices = out;
        MeshAdjacency adj;
        EXPECT_EQ(Adjacency(reduced, &adj), 0u);
        for (int32_t a : adj.positionAdj)
            EXPECT_GE(a, 0);
    }
}

TEST(MeshReduce, DegenerateTrianglesAddNoPlane) {
    // A zero-area sliver beside a quad: its quadric would be 0 x NaN.
    Mesh m = Grid(2);
    m.vertices.push_back({0.5f, 0, 0, 0, 0});
    m.indices.insert(m.indices.end(), {0, 1, uint16_t(m.vertices.size() - 1)});
    const std::vector<uint16_t> out = Reduce(m, true, 4, Border(2));
    EXPECT_LE(out.size() / 3, m.Triangles());
    for (uint16_t i : out)
        EXPECT_LT(i, m.vertices.size());
}

// The welding rule in its plain form: each vertex walks the earlier positions of its key and of
// the two keys above in creation order. The adjacency's grid lookup must give the same groups.
TEST(MeshAdjacency, WeldingMatchesThePlainRuleOnClusteredPoints) {
    std::mt19937 random(7);
    for (float weld : {0.1f, 0.5f, 0.0f}) {
        std::uniform_real_distribution<float> centre(-30.0f, 30.0f), jitter(-0.12f, 0.12f);
        std::vector<float> points;
        for (int cluster = 0; cluster < 300; ++cluster) {
            const float c[3] = {centre(random), centre(random), centre(random)};
            // Three jittered copies and the exact centre twice.
            for (int k = 0; k < 5; ++k)
                for (int a = 0; a < 3; ++a)
                    points.push_back(k >= 3 ? c[a] : c[a] + jitter(random));
        }
        // A lattice at the weld distance, the spacing at which the grid's cell borders fall on
        // vertices and neighbours lie just at reach.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                for (int k = 0; k < 6; ++k)
                    points.insert(points.end(),
                                  {float(i) * weld, float(j) * weld - 2.0f, float(k) * weld + 7.0f});
        const uint32_t count = uint32_t(points.size() / 3);
        std::vector<int32_t> keys;
        std::vector<std::vector<uint16_t>> groups;
        for (uint32_t v = 0; v < count; ++v) {
            const float* p = &points[v * 3];
            const float q = (p[0] + p[1] + p[2]) / (10.0f * weld);
            const int32_t key = !(q > -2.0e9f) ? INT32_MIN + 2 : q > 2.0e9f ? INT32_MAX - 2 : int32_t(q) - 1;
            int32_t found = -1;
            for (int32_t probe = 0; probe < 3 && found < 0; ++probe)
                for (size_t g = 0; g < groups.size() && found < 0; ++g) {
                    const float* w = &points[groups[g].back() * 3];
                    const float dx = w[0] - p[0], dy = w[1] - p[1], dz = w[2] - p[2];
                    if (keys[g] == key + probe && dx * dx + dy * dy + dz * dz <= weld * weld)
                        found = int32_t(g);
                }
            if (found < 0) {
                keys.push_back(key);
                groups.push_back({uint16_t(v)});
            } else {
                groups[size_t(found)].insert(groups[size_t(found)].begin(), uint16_t(v));
            }
        }
        std::vector<uint16_t> expected;
        for (const auto& g : groups)
            if (g.size() > 1) {
                expected.push_back(uint16_t(g.size()));
                expected.insert(expected.end(), g.begin(), g.end());
            }
        const uint16_t triangle[3] = {0, 1, 2};
        MeshAdjacency adj;
        MeshReduceAdjacency(12, count, points.data(), 3, triangle, weld, &adj);
        EXPECT_EQ(std::vector<uint16_t>(adj.sharedGroups.begin(), adj.sharedGroups.end()), expected) << weld;
        EXPECT_GT(expected.size(), 0u);
    }
}

namespace {

// A height field over an n x n grid with random heights, so that costs rarely tie.
Mesh BumpyGrid(uint32_t n, std::mt19937* random, bool seam) {
    Mesh m = Grid(n, seam, n / 2);
    std::uniform_real_distribution<float> height(-0.4f, 0.4f);
    std::vector<float> heights((n + 1) * (n + 1));
    for (float& h : heights)
        h = height(*random);
    for (Vtx& v : m.vertices)
        v.z = heights[uint32_t(v.y) * (n + 1) + uint32_t(v.x)];
    return m;
}

// Random triangles over few points, some repeated or zero-area, some wound either way: nothing
// about the surface holds.
Mesh RandomSoup(uint32_t points, uint32_t triangles, std::mt19937* random) {
    Mesh m;
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f), uv(0.0f, 1.0f);
    for (uint32_t i = 0; i < points; ++i) {
        // Every fourth point lands on a small lattice so that positions repeat and weld.
        const bool lattice = i % 4 == 0;
        m.vertices.push_back({lattice ? std::round(coord(*random)) : coord(*random),
                              lattice ? std::round(coord(*random)) : coord(*random), coord(*random),
                              uv(*random), uv(*random)});
    }
    std::uniform_int_distribution<uint32_t> pick(0, points - 1);
    for (uint32_t t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k)
            m.indices.push_back(uint16_t(pick(*random)));
    return m;
}

std::vector<uint16_t> ReduceBoth(const Mesh& m, bool count, float bound, const std::vector<uint16_t>& locks,
                                 uint32_t format, std::vector<uint16_t>* plain) {
    MeshAdjacency adj;
    Adjacency(m, &adj);
    std::vector<float> positions;
    for (const Vtx& v : m.vertices)
        positions.insert(positions.end(), {v.x, v.y, v.z});
    const void* vertices =
        format == FORMAT_UV ? static_cast<const void*>(m.vertices.data()) : positions.data();
    const uint32_t vertexCount = uint32_t(m.vertices.size()), indexCount = uint32_t(m.indices.size());
    TArray<uint16_t> fast, slow;
    if (count) {
        MeshReduceToCount(format, vertexCount, vertices, indexCount, m.indices.data(), uint32_t(locks.size()),
                          locks.data(), adj, uint32_t(bound), 100, 40, &fast);
        MeshReduceDetail::PlainReduceToCount(format, vertexCount, vertices, indexCount, m.indices.data(),
                                             uint32_t(locks.size()), locks.data(), adj, uint32_t(bound), 100,
                                             40, &slow);
    } else {
        MeshReduceToError(format, vertexCount, vertices, indexCount, m.indices.data(), uint32_t(locks.size()),
                          locks.data(), adj, bound, 100, 40, &fast);
        MeshReduceDetail::PlainReduceToError(format, vertexCount, vertices, indexCount, m.indices.data(),
                                             uint32_t(locks.size()), locks.data(), adj, bound, 100, 40,
                                             &slow);
    }
    plain->assign(slow.begin(), slow.end());
    return std::vector<uint16_t>(fast.begin(), fast.end());
}

}  // namespace

// The public calls keep a compact queue and per-triangle shapes; step for step they must collapse
// exactly what the plain reduction collapses, ties included.
TEST(MeshReduce, CachedReductionMatchesThePlainOneBitForBit) {
    std::mt19937 random(60);
    std::vector<Mesh> meshes = {
        Grid(5), Grid(12), Grid(9, true, 4), SeamedSphere(8, 12), SeamedSphere(14, 20), SplitCube()};
    for (uint32_t i = 0; i < 6; ++i)
        meshes.push_back(BumpyGrid(6 + 3 * i, &random, i % 2 == 1));
    for (uint32_t i = 0; i < 8; ++i)
        meshes.push_back(RandomSoup(12 + 10 * i, 20 + 25 * i, &random));
    uint32_t compared = 0, reduced = 0;
    for (size_t index = 0; index < meshes.size(); ++index) {
        const Mesh& m = meshes[index];
        std::vector<uint16_t> someLocks;
        for (uint16_t v = 0; v < m.vertices.size(); v += 7)
            someLocks.push_back(v);
        for (bool withLocks : {true, false})
            for (uint32_t format : {FORMAT_UV, uint32_t(GR_FVF_POSITION)}) {
                const std::vector<uint16_t> lockList = withLocks ? someLocks : std::vector<uint16_t>();
                for (uint32_t target : {0u, m.Triangles() / 4, m.Triangles() / 2, m.Triangles() - 1}) {
                    std::vector<uint16_t> plain;
                    const std::vector<uint16_t> fast =
                        ReduceBoth(m, true, float(target), lockList, format, &plain);
                    ASSERT_EQ(fast, plain)
                        << "mesh " << index << " target " << target << " format " << format;
                    reduced += fast.size() < m.indices.size();
                    ++compared;
                }
                for (float bound : {0.0f, 0.01f, 0.2f, 5.0f, 1e30f}) {
                    std::vector<uint16_t> plain;
                    const std::vector<uint16_t> fast = ReduceBoth(m, false, bound, lockList, format, &plain);
                    ASSERT_EQ(fast, plain) << "mesh " << index << " bound " << bound << " format " << format;
                    reduced += fast.size() < m.indices.size();
                    ++compared;
                }
            }
    }
    // The comparison means something only when most runs collapse.
    EXPECT_GT(reduced, compared / 2);
}

namespace {

// A fan of n triangles around vertex 0 on a bumpy rim: one ring far longer than any other.
Mesh Fan(uint32_t n, bool closed) {
    Mesh m;
    m.vertices.push_back({0, 0, 0.3f, 0.5f, 0.5f});
    for (uint32_t i = 0; i < n; ++i) {
        const float a = float(i) * 6.2831853f / float(n);
        m.vertices.push_back({std::cos(a), std::sin(a), 0.05f * float(i % 3), 0.5f + 0.5f * std::cos(a),
                              0.5f + 0.5f * std::sin(a)});
    }
    for (uint32_t i = 0; i + (closed ? 0 : 1) < n; ++i)
        m.indices.insert(m.indices.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % n)});
    return m;
}

}  // namespace

// Meshes at the edges of what the reduction meets: nothing at all, a lone triangle, triangles
// that are only points or lines, the same triangle twice and wound both ways, a fan whose centre
// collects every collapse, a flat grid where every collapse costs nothing, and a mesh whose every
// vertex is locked. The public calls and the plain reduction agree on each, in both modes.
TEST(MeshReduce, CachedReductionMatchesThePlainOneOnEdgeMeshes) {
    struct Case {
        const char* name;
        Mesh mesh;
        bool lockAll;
    };
    Mesh lone;
    lone.vertices = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    lone.indices = {0, 1, 2};
    Mesh pair = lone;
    pair.vertices.push_back({1, 1, 0.2f, 1, 1});
    pair.indices.insert(pair.indices.end(), {1, 3, 2});
    Mesh degenerate = lone;
    degenerate.vertices.push_back({2, 0, 0, 1, 1});
    degenerate.indices = {0, 0, 0, 0, 1, 1, 1, 2, 1, 0, 1, 3, 0, 1, 2};
    Mesh twice = pair;
    twice.indices.insert(twice.indices.end(), {0, 1, 2, 0, 2, 1, 1, 3, 2});
    std::vector<Case> cases = {{"lone", lone, false},
                               {"pair", pair, false},
                               {"degenerate", degenerate, false},
                               {"twice", twice, false},
                               {"open fan", Fan(40, false), false},
                               {"closed fan", Fan(60, true), false},
                               {"flat grid", Grid(10), false},
                               {"seamed flat grid", Grid(8, true, 3), false},
                               {"all locked", Grid(4), true}};
    for (const Case& c : cases) {
        std::vector<uint16_t> locks;
        if (c.lockAll)
            for (uint16_t v = 0; v < c.mesh.vertices.size(); ++v)
                locks.push_back(v);
        for (uint32_t format : {FORMAT_UV, uint32_t(GR_FVF_POSITION)}) {
            for (uint32_t target : {0u, c.mesh.Triangles() / 2, c.mesh.Triangles()}) {
                std::vector<uint16_t> plain;
                const std::vector<uint16_t> fast =
                    ReduceBoth(c.mesh, true, float(target), locks, format, &plain);
                EXPECT_EQ(fast, plain) << c.name << " target " << target << " format " << format;
            }
            for (float bound : {0.0f, 0.05f, 1e30f}) {
                std::vector<uint16_t> plain;
                const std::vector<uint16_t> fast = ReduceBoth(c.mesh, false, bound, locks, format, &plain);
                EXPECT_EQ(fast, plain) << c.name << " bound " << bound << " format " << format;
            }
        }
    }
    // No triangles: no adjacency to build, nothing to reduce, in either form.
    const Vtx points[3] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}};
    const MeshAdjacency none;
    TArray<uint16_t> fast, plain;
    MeshReduceToCount(FORMAT_UV, 3, points, 0, nullptr, 0, nullptr, none, 0, 100, 40, &fast);
    MeshReduceDetail::PlainReduceToCount(FORMAT_UV, 3, points, 0, nullptr, 0, nullptr, none, 0, 100, 40,
                                         &plain);
    MeshReduceToError(FORMAT_UV, 3, points, 0, nullptr, 0, nullptr, none, 1e30f, 100, 40, &fast);
    MeshReduceDetail::PlainReduceToError(FORMAT_UV, 3, points, 0, nullptr, 0, nullptr, none, 1e30f, 100, 40,
                                         &plain);
    EXPECT_EQ(fast.Count(), 0u);
    EXPECT_EQ(plain.Count(), 0u);
}

// Edges found among each end's corners must be those the key maps find: first triangle, the
// manifold report, the shared groups; a fan past the corner lists' reach takes the key maps.
TEST(MeshAdjacency, CornerListsMatchTheKeyMaps) {
    std::mt19937 random(61);
    std::vector<Mesh> meshes = {Grid(7), Grid(9, true, 4), SeamedSphere(8, 12), SplitCube()};
    for (uint32_t i = 0; i < 10; ++i)
        meshes.push_back(RandomSoup(6 + 12 * i, 10 + 30 * i, &random));
    Mesh fan;
    fan.vertices.push_back({0, 0, 0, 0, 0});
    for (uint32_t i = 0; i < 40; ++i) {
        fan.vertices.push_back({std::cos(float(i) * 0.157f), std::sin(float(i) * 0.157f), 0, 0, 0});
        if (i)
            fan.indices.insert(fan.indices.end(), {0, uint16_t(i), uint16_t(i + 1)});
    }
    meshes.push_back(fan);
    for (size_t index = 0; index < meshes.size(); ++index) {
        const Mesh& m = meshes[index];
        for (float weld : {0.1f, 0.0f, 0.7f}) {
            MeshAdjacency lists, maps;
            const uint32_t a = MeshReduceDetail::Adjacency(sizeof(Vtx), uint32_t(m.vertices.size()),
                                                           m.vertices.data(), uint32_t(m.indices.size()),
                                                           m.indices.data(), weld, false, &lists);
            const uint32_t b =
                MeshReduceDetail::Adjacency(sizeof(Vtx), uint32_t(m.vertices.size()), m.vertices.data(),
                                            uint32_t(m.indices.size()), m.indices.data(), weld, true, &maps);
            EXPECT_EQ(a, b) << index << " " << weld;
            EXPECT_EQ(std::vector<int32_t>(lists.vertexAdj.begin(), lists.vertexAdj.end()),
                      std::vector<int32_t>(maps.vertexAdj.begin(), maps.vertexAdj.end()))
                << index << " " << weld;
            EXPECT_EQ(std::vector<int32_t>(lists.positionAdj.begin(), lists.positionAdj.end()),
                      std::vector<int32_t>(maps.positionAdj.begin(), maps.positionAdj.end()))
                << index << " " << weld;
            EXPECT_EQ(std::vector<uint16_t>(lists.sharedGroups.begin(), lists.sharedGroups.end()),
                      std::vector<uint16_t>(maps.sharedGroups.begin(), maps.sharedGroups.end()));
        }
    }
}
