// Geosets: groups and transforms, index replacement, hostile counts and indices, and the ray,
// cone and cylinder queries (rays beside Embree, cones and cylinders beside a sampling oracle).
#include "Engine/Gr/Tests/GrModelFixture.h"
#include "Testing/LogCapture.h"

#include <embree3/rtcore.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using GrTest::CloseHandle;

using GrTest::INF_DISTANCE;

// Fixture that lets the tests look behind a geoset handle at the data the library keeps for it.
// GrGeosetSetIndices replaces that data as a whole, so a reference taken from Data describes the
// geoset only until the next replacement; the tests call Data again afterwards. Geosets passed
// through Keep stay open while the test goes on reading their data.
class GrGeoset : public GrTest::GrModelFixture {
protected:
    static const CGrGeosetData& Data(HGrGeoset geoset) {
        return *static_cast<CGrGeoset*>(IGrIdFromHandle(geoset, GR_KEY_GEOMETRY, DDI_ID_GEOSET))->m_data;
    }
    // The back-end query IGrGeosetGetIndices takes this number instead of a handle, so tests that
    // read the index list as a back end does go through here.
    static uint32_t Id(HGrGeoset geoset) {
        return static_cast<CGrGeoset*>(IGrIdFromHandle(geoset, GR_KEY_GEOMETRY, DDI_ID_GEOSET))->m_id;
    }
    // Vertices of position and group index, groups given by their indices.
    struct GroupVertex {
        // The layout must match GR_FVF_POSITION | GR_FVF_GROUP exactly: 12 bytes of position, then
        // the 32-bit group at offset 12, 16 bytes in all. The array is handed over as raw memory,
        // so another field or another order here would be read as wrong groups.
        float x, y, z;
        uint32_t group;
    };
    // Vertex i lies at x = i, so the positions differ, but only the order and the values of the
    // groups matter to the tests.
    static std::vector<GroupVertex> Grouped(const std::vector<uint32_t>& groups) {
        std::vector<GroupVertex> v;
        for (size_t i = 0; i < groups.size(); ++i)
            v.push_back({float(i), 0, 1, groups[i]});
        return v;
    }
    // Creates the geoset without indices and with no ownership flags, so the vector stays the
    // caller's. Null counts and a null list are valid: they leave the transforms per group and the
    // transform list to the library's defaults.
    HGrGeoset CreateGrouped(std::vector<GroupVertex>& v, uint32_t groupCount, const uint32_t* counts,
                            uint32_t listLength, const uint32_t* list) {
        return Keep(GrGeosetCreateGroups(uint32_t(v.size()), GR_FVF_POSITION | GR_FVF_GROUP, v.data(), 0,
                                         nullptr, groupCount, counts, listLength, list, 0));
    }
};

// Checks the numbers that creation derives from the vertices and the transform list, first with
// groups and then for a format that has none.
TEST_F(GrGeoset, GroupsCountTheirVerticesAndTransforms) {
    std::vector<GroupVertex> v = Grouped({0, 0, 1, 1, 1});
    const uint32_t list[3] = {0, 3, 1};
    const CGrGeosetData& data = Data(CreateGrouped(v, 2, nullptr, 3, list));
    ASSERT_EQ(2u, data.m_groupVertexCount.Count());
    EXPECT_EQ(2u, data.m_groupVertexCount[0]);
    EXPECT_EQ(3u, data.m_groupVertexCount[1]);
    // The transform count is the highest list entry plus one, not the list's length: the largest
    // of {0, 3, 1} is 3, which gives 4.
    EXPECT_EQ(4u, data.m_transformCount);
    EXPECT_EQ(2u, data.m_groupCountInUse);

    // Without a group format: one group of every vertex, whatever count 0 said; no list gives 1.
    const Vec3 p[2] = {{0, 0, 0}, {1, 1, 1}};
    // The group count of 0 is passed on purpose, to show that it is overridden. The const_cast is
    // needed because the parameter is not const; with no ownership flag the array is copied, not
    // adopted.
    const CGrGeosetData& plain = Data(Keep(GrGeosetCreateGroups(2, GR_FVF_POSITION, const_cast<Vec3*>(p), 0,
                                                                nullptr, 0, nullptr, 0, nullptr, 0)));
    ASSERT_EQ(1u, plain.m_groupVertexCount.Count());
    EXPECT_EQ(2u, plain.m_groupVertexCount[0]);
    EXPECT_EQ(1u, plain.m_transformCount);
}

// The groups hold 2, 3 and 4 vertices, so they start at vertices 0, 2 and 5. A group counts as in
// use when its start is at or below the vertices in use, which makes the boundaries the telling
// cases: 1 gives one group, 2 already gives two, 4 still two, and 5 gives three.
TEST_F(GrGeoset, ReplacedIndicesTakeGroupsUpToTheVerticesInUse) {
    std::vector<uint32_t> groups = {0, 0, 1, 1, 1, 2, 2, 2, 2};
    std::vector<GroupVertex> v = Grouped(groups);
    HGrGeoset geoset = CreateGrouped(v, 3, nullptr, 0, nullptr);
    // Kept only to compare addresses after the replacements; nothing is read through it once the
    // first one has run.
    const CGrGeosetData* before = &Data(geoset);
    const struct {
        uint32_t inUse;
        uint32_t groupsInUse;
    } cases[] = {{1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}};
    for (const auto& c : cases) {
        // Index 0 is in range even with a single vertex in use, so no case loses its triangle and
        // the list still has 3 entries at the end.
        uint16_t indices[3] = {0, 0, 0};
        GrGeosetSetIndices(geoset, 3, indices, c.inUse, 0);
        EXPECT_EQ(c.groupsInUse, Data(geoset).m_groupCountInUse) << "in use " << c.inUse;
    }
    // The data was replaced, not edited, and back ends read the new list by id.
    EXPECT_NE(before, &Data(geoset));
    uint32_t count = 0, inUse = 0;
    const uint16_t* indices = nullptr;
    // The loop's last case left 9 vertices in use, and that is the value expected here.
    IGrGeosetGetIndices(Id(geoset), &count, &indices, &inUse);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(9u, inUse);
}

// Covers who holds the memory after each way of creating a geoset: adopted with the ownership
// flags, copied without them, and duplicated from another geoset with new indices.
TEST_F(GrGeoset, OwnershipFlagsAdoptTheCallersBlocks) {
    // Both blocks come from ALLOC because the geoset takes them over through the ownership flags;
    // the test must not free them itself.
    Vec3* vertices = static_cast<Vec3*>(ALLOC(3 * sizeof(Vec3)));
    uint16_t* indices = static_cast<uint16_t*>(ALLOC(3 * sizeof(uint16_t)));
    const Vec3 p[3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
    std::memcpy(vertices, p, sizeof(p));
    indices[0] = 0, indices[1] = 1, indices[2] = 2;
    HGrGeoset adopted = Keep(GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices,
                                            GR_GEOSET_OWN_INDICES | GR_GEOSET_OWN_VERTICES));
    EXPECT_EQ(static_cast<void*>(vertices), Data(adopted).m_vertices);
    EXPECT_EQ(indices, Data(adopted).m_index);
    // The index block now belongs to the first geoset, which Keep holds open, so it can still be
    // read here as the source of a plain copy.
    HGrGeoset copied = Keep(GrGeosetCreate(3, GR_FVF_POSITION, const_cast<Vec3*>(p), 3, indices, 0));
    EXPECT_NE(static_cast<const void*>(p), Data(copied).m_vertices);
    EXPECT_NE(indices, Data(copied).m_index);

    // A copy shares nothing with its source but the vertex values.
    uint16_t one[3] = {2, 1, 0};
    HGrGeoset copy = Keep(GrGeosetCreateCopy(adopted, 3, one, 0));
    EXPECT_NE(Data(adopted).m_vertices, Data(copy).m_vertices);
    EXPECT_EQ(0, std::memcmp(Data(adopted).m_vertices, Data(copy).m_vertices, sizeof(p)));
    // The source's first index is 0 and the new list starts with 2, so this tells the caller's
    // indices from the source's.
    EXPECT_EQ(2u, Data(copy).m_index[0]);

    // The counts come with the copy: a source drawing only part of its vertices stays that way.
    const Vec3 four[4] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    uint16_t first[3] = {0, 1, 2};
    HGrGeoset partial = Keep(GrGeosetCreate(4, GR_FVF_POSITION, const_cast<Vec3*>(four), 3, first, 0));
    // GrGeosetCreate has no parameter for the vertices in use, so the replacement call is what
    // lowers them to 3 of the 4.
    GrGeosetSetIndices(partial, 3, first, 3, 0);
    ASSERT_EQ(3u, Data(partial).m_vertexCountInUse);
    // The second triangle (1, 3, 2) names vertex 3, which exists in the block but lies outside the
    // 3 in use. It goes, and 6 indices become 3.
    uint16_t past[6] = {0, 1, 2, 1, 3, 2};
    HGrGeoset partialCopy = Keep(GrGeosetCreateCopy(partial, 6, past, 0));
    EXPECT_EQ(3u, Data(partialCopy).m_vertexCountInUse);
    EXPECT_EQ(Data(partial).m_groupCountInUse, Data(partialCopy).m_groupCountInUse);
    EXPECT_EQ(3u, Data(partialCopy).m_indexCount) << "the triangle past the vertices in use is dropped";
}

// A shared geoset draws its source's vertex block with its own indices, and the block lives on
// while either geoset does, whichever goes first; a share of a share refers to the owner.
TEST_F(GrGeoset, SharedGeosetsKeepTheSourcesVertices) {
    const Vec3 p[4] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    uint16_t full[6] = {0, 1, 2, 1, 3, 2};
    // Not passed to Keep, because the test closes this handle itself partway through.
    HGrGeoset source = GrGeosetCreate(4, GR_FVF_POSITION, const_cast<Vec3*>(p), 6, full, 0);
    uint16_t* reduced = static_cast<uint16_t*>(ALLOC(3 * sizeof(uint16_t)));
    reduced[0] = 0, reduced[1] = 1, reduced[2] = 3;
    HGrGeoset shared = Keep(GrGeosetCreateShared(source, 3, reduced, GR_GEOSET_OWN_INDICES));
    EXPECT_EQ(Data(source).m_vertices, Data(shared).m_vertices);
    EXPECT_EQ(reduced, Data(shared).m_index);
    EXPECT_EQ(4u, Data(shared).m_vertexCount);
    EXPECT_NE(Id(source), Id(shared));
    uint16_t again[3] = {3, 2, 1};
    HGrGeoset second = Keep(GrGeosetCreateShared(shared, 3, again, 0));
    // The second share was made from the first one, yet both must name the same vertex source;
    // otherwise shares would form a chain.
    EXPECT_EQ(Data(shared).m_vertexSource, Data(second).m_vertexSource);
    // Closing the owner first is the hard order: the two shares must now keep the block alive, and
    // the next line reads all four vertices through one of them.
    CloseHandle(source);
    EXPECT_EQ(0, std::memcmp(Data(second).m_vertices, p, sizeof(p)));
    EXPECT_EQ(3u, Data(second).m_index[0]);
}

// Counts and indices as model, map and terrain files give them, in buffers of exactly their size.
TEST_F(GrGeoset, HostileIndicesAndCountsNeverReachPastTheVertices) {
    Testing::LogCapture log;
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;
        uint32_t inUse;  // for the replacement
        std::vector<uint16_t> kept;
        uint32_t keptInUse;
    };
    // Triangles are dropped whole, and those left keep their order. With 4 vertices, (0, 1, 4)
    // goes from the first case and the other two stay. With 3 in use, index 3 is already too high,
    // so (1, 2, 3) goes. A count of 9 is cut to 4 before the indices are judged, so index 3
    // survives. Four indices make one triangle and a leftover, which is discarded. A list may end
    // up empty while the vertices in use stay at 4.
    const Case cases[] = {
        {"index past the count", {0, 1, 2, 0, 1, 4, 1, 2, 3}, 4, {0, 1, 2, 1, 2, 3}, 4},
        {"index at the count in use", {0, 1, 2, 1, 2, 3}, 3, {0, 1, 2}, 3},
        {"count in use past the vertices", {0, 1, 3}, 9, {0, 1, 3}, 4},
        {"partial triangle", {0, 1, 2, 3}, 4, {0, 1, 2}, 4},
        {"every triangle bad", {0xFFFF, 0, 1}, 4, {}, 4},
    };
    const Vec3 p[4] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> exact(c.indices);  // ASan sees one element past the end
        // The same bad list goes in twice, through creation here and through replacement next,
        // since both entry points take indices from the caller. The values checked below are those
        // after the replacement.
        HGrGeoset geoset = Keep(GrGeosetCreate(4, GR_FVF_POSITION, const_cast<Vec3*>(p),
                                               uint32_t(exact.size()), exact.data(), 0));
        GrGeosetSetIndices(geoset, uint32_t(exact.size()), exact.data(), c.inUse, 0);
        uint32_t count = 0, inUse = 0;
        const uint16_t* indices = nullptr;
        IGrGeosetGetIndices(Id(geoset), &count, &indices, &inUse);
        EXPECT_EQ(c.kept, std::vector<uint16_t>(indices, indices + count));
        EXPECT_EQ(c.keptInUse, inUse);
        float distance = INF_DISTANCE;
        // The results are not checked. Both queries run only to walk the filtered indices, where
        // an index left out of range would make them read past the four vertices.
        GrGeosetTestRay(geoset, Vec3{0.2f, 0.2f, 0}, Vec3{0, 0, 1}, 0.0f, &distance);
        GrGeosetTestCylinder(geoset, Vec3{0.2f, 0.2f, 0}, Vec3{0, 0, 1}, 0.5f, &distance);
    }
    // The log spans all the cases, so these two lines ask for each message at least once, not once
    // per case.
    EXPECT_TRUE(log.Contains("triangles dropped"));
    EXPECT_TRUE(log.Contains("clamped to its 4 vertices"));

    // Group indices past the groups count for the last one; transform counts outside 1..4 are
    // clamped and the list grows to cover them.
    std::vector<GroupVertex> v = Grouped({0, 1, 7, 0xFFFFFFFF});
    // The counts become 1 and 4, so the list must hold 5 entries although the caller gave one. The
    // entries added do not raise the highest value above 2, so the transform count is 3.
    const uint32_t counts[2] = {0, 9};
    const uint32_t list[1] = {2};
    const CGrGeosetData& data = Data(CreateGrouped(v, 2, counts, 1, list));
    EXPECT_EQ(1u, data.m_groupVertexCount[0]);
    EXPECT_EQ(3u, data.m_groupVertexCount[1]);
    EXPECT_EQ(1u, data.m_groupTransformCount[0]);
    EXPECT_EQ(4u, data.m_groupTransformCount[1]);
    EXPECT_EQ(5u, data.m_groupTransforms.Count());
    EXPECT_EQ(3u, data.m_transformCount);
}

TEST_F(GrGeoset, RayEdgeCases) {
    const Vec3 origin{0, 0, 0};
    const Vec3 forward{0, 0, 1};
    struct Case {
        const char* name;
        std::vector<Vec3> p;
        bool hit;
        float distance;
    };
    // Each miss has a single cause: the triangles behind and beside the ray are wound like the
    // facing one, and the back-facing one is the same triangle with two corners swapped. In the
    // tilted case z runs from 4 at y = -1 to 6 at y = 1, so the axis meets it at 5. In the next
    // one every corner has x = y, so the ray runs inside the plane from z = 5 to 8 and the facing
    // product is exactly zero, which still counts as a hit.
    const Case cases[] = {
        {"facing", {{-1, -1, 5}, {0, 1, 5}, {1, -1, 5}}, true, 5.0f},
        {"tilted, clamped into the vertices' z", {{-1, -1, 4}, {0, 1, 6}, {1, -1, 4}}, true, 5.0f},
        {"plane holds the ray: smallest z", {{-1, -1, 5}, {1, 1, 5}, {0, 0, 8}}, true, 5.0f},
        {"back-facing", {{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}, false, 0.0f},
        {"behind the origin", {{-1, -1, -5}, {0, 1, -5}, {1, -1, -5}}, false, 0.0f},
        {"beside the ray", {{2, -1, 5}, {3, 1, 5}, {4, -1, 5}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrGeoset geoset = Geoset(c.p, {0, 1, 2});
        // The distance is both input and output: on entry it is the limit a hit must beat, and a
        // miss leaves it at 100. The slope of 0 narrows the cone to a plain ray.
        float distance = 100.0f;
        EXPECT_EQ(c.hit ? 1u : 0u, GrGeosetTestRay(geoset, origin, forward, 0.0f, &distance));
        EXPECT_FLOAT_EQ(c.hit ? c.distance : 100.0f, distance);
        // A distance already nearer is kept.
        float nearer = 1.0f;
        EXPECT_EQ(0u, GrGeosetTestRay(geoset, origin, forward, 0.0f, &nearer));
        EXPECT_EQ(1.0f, nearer);
    }
}

TEST_F(GrGeoset, VolumesReachBesideTheRay) {
    // The edge from (1.5, -1) to (2, 1) passes closest to the axis, at about 1.70. A radius of 1
    // therefore misses and 2 reaches it, and at z = 5 a slope of 0.25 spans only 1.25 where 0.35
    // spans 1.75.
    HGrGeoset beside = Geoset({{1.5f, -1, 5}, {2.0f, 1, 5}, {2.5f, -1, 5}}, {0, 1, 2});
    float distance = INF_DISTANCE;
    EXPECT_EQ(0u, GrGeosetTestCylinder(beside, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 1.0f, &distance));
    EXPECT_EQ(1u, GrGeosetTestCylinder(beside, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 2.0f, &distance));
    EXPECT_FLOAT_EQ(5.0f, distance);
    // A cone of slope 0.25 reaches x = 1.5 at z = 6 only.
    distance = INF_DISTANCE;
    EXPECT_EQ(0u, GrGeosetTestRay(beside, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 0.25f, &distance));
    distance = INF_DISTANCE;
    EXPECT_EQ(1u, GrGeosetTestRay(beside, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 0.35f, &distance));
    EXPECT_FLOAT_EQ(5.0f, distance);

    // All three vertices inside the cylinder: the smallest z, whatever the plane.
    HGrGeoset inside = Geoset({{-0.1f, -0.1f, 5}, {0, 0.1f, 7}, {0.1f, -0.1f, 6}}, {0, 1, 2});
    distance = INF_DISTANCE;
    EXPECT_EQ(1u, GrGeosetTestCylinder(inside, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 1.0f, &distance));
    EXPECT_EQ(5.0f, distance);

    // Gathering returns the geoset's own positions of the touched triangles only.
    TArray<Vec3> touched;
    HGrGeoset both =
        Geoset({{-1, -1, 5}, {0, 1, 5}, {1, -1, 5}, {9, -1, 5}, {10, 1, 5}, {11, -1, 5}}, {0, 1, 2, 3, 4, 5});
    GrGeosetGatherTriangles(both, Vec3{0, 0, 0}, Vec3{0, 0, 1}, 0.5f, &touched);
    // Three positions are stored per triangle, so 3 means that the triangle near x = 10 was left
    // out.
    ASSERT_EQ(3u, touched.Count());
    EXPECT_EQ(-1.0f, touched[0].x);
    EXPECT_EQ(1.0f, touched[2].x);
}

// ---- Peers ----

struct Mesh {
    // Three indices per triangle, in the order that gives both Embree's primitive number and the
    // triangle number used by Facing.
    std::vector<Vec3> p;
    std::vector<uint16_t> index;
};

// Triangles share no vertices, and the 16-bit indices limit the mesh to 21845 of them. Depths of 6
// to 16 with offsets up to 2 keep every corner at z = 4 or beyond, ahead of ray origins within 1
// of zero. The winding is left to chance, so the mesh mixes facing and back-facing triangles.
Mesh RandomMesh(std::mt19937& rng, uint32_t triangles) {
    std::uniform_real_distribution<float> centre(-4.0f, 4.0f);
    std::uniform_real_distribution<float> depth(6.0f, 16.0f);
    std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
    Mesh mesh;
    for (uint32_t t = 0; t < triangles; ++t) {
        const Vec3 c{centre(rng), centre(rng), depth(rng)};
        for (uint32_t k = 0; k < 3; ++k) {
            mesh.p.push_back(Vec3{c.x + offset(rng), c.y + offset(rng), c.z + offset(rng)});
            mesh.index.push_back(uint16_t(3 * t + k));
        }
    }
    return mesh;
}

// The length must not be zero. Unit directions make Embree's ray parameter a distance, which lets
// it be compared directly with the geoset's answer.
Vec3 Unit(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return Vec3{float(x / length), float(y / length), float(z / length)};
}

// ((p0 - p1) x (p2 - p1)) . d >= 0 is the facing rule in world terms.
double Facing(const Mesh& mesh, uint32_t triangle, const Vec3& d) {
    const Vec3& p0 = mesh.p[mesh.index[3 * triangle]];
    const Vec3& p1 = mesh.p[mesh.index[3 * triangle + 1]];
    const Vec3& p2 = mesh.p[mesh.index[3 * triangle + 2]];
    // Both edges start at p1, and only the sign of the result matters to the caller. The products
    // are formed in double to keep that sign steady for triangles seen nearly edge-on.
    const double ax = p0.x - p1.x, ay = p0.y - p1.y, az = p0.z - p1.z;
    const double bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
    return (ay * bz - az * by) * d.x + (az * bx - ax * bz) * d.y + (ax * by - ay * bx) * d.z;
}

struct FilterContext {
    // Must stay the first member: Embree hands the filter a pointer to this part, and the filter
    // casts it back to the whole struct.
    RTCIntersectContext context;
    const Mesh* mesh;
    Vec3 direction;
};

// Embree calls this for each candidate hit, and clearing the valid entry makes it carry on past
// that triangle. Checking the final hit instead would let a back-facing triangle hide a facing one
// behind it. Only entry 0 is handled, which suffices because rtcIntersect1 traces one ray at a
// time. A product of exactly zero is kept.
void DropBackFacing(const RTCFilterFunctionNArguments* args) {
    const FilterContext* ctx = reinterpret_cast<const FilterContext*>(args->context);
    const uint32_t primitive = RTCHitN_primID(args->hit, args->N, 0);
    if (Facing(*ctx->mesh, primitive, ctx->direction) < 0.0)
        args->valid[0] = 0;
}

// Builds the same random mesh in Embree and as a geoset, then traces the same rays through both.
// Eight rounds of 200 rays give 1600 in all, less those skipped near an edge.
TEST_F(GrGeoset, RaysFindTheNearestFacingTriangleAsEmbreeDoes) {
    RTCDevice device = rtcNewDevice(nullptr);
    ASSERT_NE(nullptr, device);
    std::mt19937 rng(42);
    uint32_t compared = 0;
    uint32_t hits = 0;
    for (uint32_t round = 0; round < 8; ++round) {
        const Mesh mesh = RandomMesh(rng, 40);
        RTCScene scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        float* vb = static_cast<float*>(rtcSetNewGeometryBuffer(
            geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), mesh.p.size()));
        uint32_t* ib = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                      RTC_FORMAT_UINT3, 3 * sizeof(uint32_t),
                                                                      mesh.index.size() / 3));
        for (size_t i = 0; i < mesh.p.size(); ++i) {
            vb[3 * i] = mesh.p[i].x;
            vb[3 * i + 1] = mesh.p[i].y;
            vb[3 * i + 2] = mesh.p[i].z;
        }
        for (size_t i = 0; i < mesh.index.size(); ++i)
            ib[i] = mesh.index[i];
        // The filter and the buffers must be in place before the geometry is committed, and the
        // scene must be committed before any ray is traced. The geometry can be released once
        // attached, because the scene holds its own reference.
        rtcSetGeometryIntersectFilterFunction(geometry, DropBackFacing);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
        HGrGeoset geoset = Geoset(mesh.p, mesh.index);

        std::uniform_real_distribution<double> spread(-0.45, 0.45);
        std::uniform_real_distribution<float> start(-1.0f, 1.0f);
        for (uint32_t ray = 0; ray < 200; ++ray) {
            const Vec3 origin{start(rng), start(rng), start(rng)};
            const Vec3 d = Unit(spread(rng), spread(rng), 1.0);
            FilterContext ctx;
            rtcInitIntersectContext(&ctx.context);
            ctx.mesh = &mesh;
            ctx.direction = d;
            // The braces zero the fields not set below. The geometry ID has to be set to invalid
            // by hand, since a miss leaves it untouched and that is how a miss is recognised.
            RTCRayHit hit{};
            hit.ray.org_x = origin.x, hit.ray.org_y = origin.y, hit.ray.org_z = origin.z;
            hit.ray.dir_x = d.x, hit.ray.dir_y = d.y, hit.ray.dir_z = d.z;
            hit.ray.tnear = 0.0f;
            hit.ray.tfar = INF_DISTANCE;
            hit.ray.mask = 0xFFFFFFFF;
            hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &ctx.context, &hit);
            if (hit.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
                const float u = hit.hit.u, v = hit.hit.v;
                // The three barycentric weights sum to 1, and the smallest tells how near the hit
                // is to an edge: u = 0.3 and v = 0.6995 leave 0.0005, so that ray is skipped.
                if (std::fmin(std::fmin(u, v), 1.0f - u - v) < 1e-3f)
                    continue;  // too near an edge for two single-precision answers to agree
            }
            float distance = INF_DISTANCE;
            const uint32_t found = GrGeosetTestRay(geoset, origin, d, 0.0f, &distance);
            ++compared;
            if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID) {
                // A miss of ours may still graze an edge Embree missed by a hair: accept only
                // those that land on an edge-near point of some triangle.
                EXPECT_EQ(0u, found) << "ray " << ray << " round " << round << " at " << distance;
                continue;
            }
            ++hits;
            ASSERT_EQ(1u, found) << "ray " << ray << " round " << round;
            // Embree has shortened tfar to the distance of the hit. The tolerance is relative: at
            // a distance of 10 it allows 0.0001.
            EXPECT_NEAR(hit.ray.tfar, distance, 1e-5f * hit.ray.tfar) << "ray " << ray << " round " << round;
        }
        rtcReleaseScene(scene);
        for (size_t i = 0; i < 1; ++i) {
            // Closes this round's geoset, the last handle stored, and removes it from the list so
            // that no closed handle stays there.
            CloseHandle(m_handles.back());
            m_handles.pop_back();
        }
    }
    rtcReleaseDevice(device);
    // Floors that keep the test from passing on nothing, should most rays be skipped or miss.
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(hits, 300u);
}

// The nearest z of the part of a triangle inside the volume (ray frame: apex or axis at the
// origin along +z), by dense sampling in double precision; +infinity when none is inside.
double SampledNearest(const Vec3* p, bool cone, double param) {
    // The cone needs the test on z because squaring the radius loses its sign: without it the
    // mirrored cone behind the apex would count as inside too.
    auto inside = [&](double x, double y, double z) {
        const double r = cone ? param * z : param;
        return (!cone || z >= 0.0) && x * x + y * y <= r * r;
    };
    double best = std::numeric_limits<double>::infinity();
    const int n = 400;
    // Walks the barycentric weights in steps of 1/400; i + j <= n keeps the third weight from
    // going negative. That makes 80601 points per triangle, corners included.
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; i + j <= n; ++j) {
            const double a = double(i) / n, b = double(j) / n, c = 1.0 - a - b;
            const double x = a * p[0].x + b * p[1].x + c * p[2].x;
            const double y = a * p[0].y + b * p[1].y + c * p[2].y;
            const double z = a * p[0].z + b * p[1].z + c * p[2].z;
            if (z < best && inside(x, y, z))
                best = z;
        }
    }
    // The edges more finely: the nearest point is often on one.
    for (int e = 0; e < 3; ++e) {
        const Vec3& s = p[e];
        const Vec3& t = p[(e + 1) % 3];
        for (int k = 0; k <= 20000; ++k) {
            const double f = double(k) / 20000;
            const double x = s.x + f * (t.x - s.x), y = s.y + f * (t.y - s.y), z = s.z + f * (t.z - s.z);
            if (z < best && inside(x, y, z))
                best = z;
        }
    }
    return best;
}

// Even rounds test cylinders and odd ones cones, each on a single triangle against the sampled
// answer.
TEST_F(GrGeoset, CylindersAndConesFindWhatDenseSamplingFinds) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
    std::uniform_real_distribution<float> depth(3.0f, 9.0f);
    uint32_t hits[2] = {0, 0};
    for (uint32_t round = 0; round < 300; ++round) {
        const bool cone = round % 2;
        // Slopes run from 0.05 to about 0.31 in seven steps and radii from 0.2 to 1.4 in five.
        // Seven and five are odd, so alternating the shapes still reaches every step: round 2 is a
        // cylinder of radius 0.8, round 3 a cone of slope about 0.18.
        const float param = cone ? 0.05f + 0.3f * float(round % 7) / 7.0f : 0.2f + float(round % 5) * 0.3f;
        Vec3 p[3];
        for (Vec3& v : p)
            v = Vec3{coord(rng), coord(rng), depth(rng)};
        // Only triangles that face the ray are found; turn the others round.
        const float c = (p[0].y - p[1].y) * (p[2].x - p[1].x) - (p[0].x - p[1].x) * (p[2].y - p[1].y);
        // The value is the z part of the facing product with its sign reversed, so above zero
        // means back-facing along +z. Swapping two corners reverses the winding without moving the
        // triangle.
        if (c > 0.0f)
            std::swap(p[1], p[2]);
        HGrGeoset geoset = Geoset({p[0], p[1], p[2]}, {0, 1, 2});
        float distance = INF_DISTANCE;
        const uint32_t found =
            cone ? GrGeosetTestRay(geoset, Vec3{0, 0, 0}, Vec3{0, 0, 1}, param, &distance)
                 : GrGeosetTestCylinder(geoset, Vec3{0, 0, 0}, Vec3{0, 0, 1}, param, &distance);
        const double expected = SampledNearest(p, cone, param);
        SCOPED_TRACE(testing::Message()
                     << (cone ? "cone " : "cylinder ") << param << " round " << round << " (" << p[0].x << " "
                     << p[0].y << " " << p[0].z << ") (" << p[1].x << " " << p[1].y << " " << p[1].z << ") ("
                     << p[2].x << " " << p[2].y << " " << p[2].z << ")");
        if (expected == std::numeric_limits<double>::infinity()) {
            // Nothing sampled inside: at most a graze that the samples stepped over.
            if (found) {
                // The corners lie at z = 3 or beyond, so even a grazing hit must report a distance
                // past 2.5.
                EXPECT_TRUE(distance > 2.5f) << distance;
            }
            CloseHandle(m_handles.back());
            m_handles.pop_back();
            continue;
        }
        ASSERT_EQ(1u, found) << expected;
        // The bool serves as the index: 0 counts cylinders, 1 counts cones.
        ++hits[cone];
        // Sampling only ever finds points at or beyond the true nearest one.
        EXPECT_LE(distance, expected + 1e-4);
        // Sampling can overshoot the nearest point by about one grid step. Depths span at most 6,
        // so a step changes z by up to 6 / 400 = 0.015, which the margin covers.
        EXPECT_GE(distance, expected - 0.02);
        CloseHandle(m_handles.back());
        m_handles.pop_back();
    }
    // Each shape needs its own floor, or one of them could miss in every round unnoticed.
    EXPECT_GT(hits[0], 40u);
    EXPECT_GT(hits[1], 40u);
}

}  // namespace
