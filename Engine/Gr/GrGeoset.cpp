// Geosets: static vertex and index data divided into vertex groups, and the ray, cone and
// cylinder queries against it.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrModelInt.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace GrGeosetDetail {

// Slack for rounding in the checks that a hit is not nearer than the triangle's nearest corner.
constexpr float TOLERANCE = 0.1f;
// The volume runs along the z axis of ray space. The accompanying parameter is the radius for a
// cylinder and the radius gained per unit of z for a cone; a ray does not use it.
constexpr uint32_t QUERY_RAY = 0;
constexpr uint32_t QUERY_CYLINDER = 1;
constexpr uint32_t QUERY_CONE = 2;

// Ray-space points and their outcodes, shared by every query.
TArray<Vec3> s_points{256};
// Sized together with s_points and indexed by the same vertex number. Both are overwritten by each
// query, so two queries must not run at once.
TArray<uint32_t> s_codes{256};

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

CGrGeoset* FromHandle(HGrGeoset geoset) {
    // The cast relies on the lookup being asked for DDI_ID_GEOSET.
    return static_cast<CGrGeoset*>(IGrIdFromHandle(geoset, GR_KEY_GEOMETRY, DDI_ID_GEOSET));
}

HGrGeoset MakeHandle(CGrGeoset* geoset) {
    // GR_KEY_GEOMETRY is the key that FromHandle and the copying functions look the handle up
    // with, so these must stay the same.
    HGrGeoset handle =
        reinterpret_cast<HGrGeoset>(HandleCreate(geoset, "HGrGeoset", GR_KEY_GEOMETRY, nullptr, nullptr));
    ASSERT(PropIsInteractive());
    return handle;
}

// Groups are taken while the vertices of the groups before them do not exceed the count in use.
uint32_t CountGroupsInUse(const CGrGeosetData& data) {
    // With counts {4, 4, 4} and 7 vertices in use, the sum passes 7 after two groups. With 8 in
    // use the third group is taken as well, although GroupCount then gives it no vertices.
    uint32_t sum = 0;
    uint32_t groups = 0;
    while (groups < data.m_groupVertexCount.Count() && sum <= data.m_vertexCountInUse)
        sum += data.m_groupVertexCount[groups++];
    // At least one group is reported, even for empty data.
    return groups ? groups : 1;
}

// Installs an index list (taken over or copied) with the drawn vertex range. Triangles naming a
// vertex at or past the count in use are dropped, as is a trailing partial triangle, so that no
// reader of the list goes past the vertices.
void InstallIndices(CGrGeosetData* data, uint32_t indexCount, uint16_t* indices, bool own,
                    uint32_t vertexCountInUse) {
    ASSERT(!indexCount || indices);
    // The limit matters beyond drawing: the triangle filter below compares against it, so it must
    // not exceed the real vertex count.
    if (vertexCountInUse > data->m_vertexCount) {
        LogMsg(LOG_ERROR, "Geoset vertex count in use %u clamped to its %u vertices", vertexCountInUse,
               data->m_vertexCount);
        vertexCountInUse = data->m_vertexCount;
    }
    data->m_vertexCountInUse = vertexCountInUse;
    MemFree(data->m_index);
    // An owned list must come from the same allocator, since MemSize reads its capacity here and
    // MemFree releases it later. A copied list stays the caller's.
    if (own) {
        data->m_index = indices;
        data->m_indexAlloc = indices ? uint32_t(MemSize(indices) / sizeof(uint16_t)) : 0;
        if (data->m_indexAlloc < indexCount)
            AssertFailed("m_alloc >= m_count", __FILE__, __LINE__);
    } else {
        data->m_index = indexCount ? static_cast<uint16_t*>(ALLOC(indexCount * sizeof(uint16_t))) : nullptr;
        data->m_indexAlloc = indexCount;
        if (indexCount)
            std::memcpy(data->m_index, indices, indexCount * sizeof(uint16_t));
    }
    uint32_t kept = 0;
    uint32_t dropped = 0;
    // Written as first + 3 <= indexCount so that counts below 3 do not wrap, and one or two
    // leftover indices are never read as a triangle.
    for (uint32_t first = 0; first + 3 <= indexCount; first += 3) {
        const uint16_t* tri = data->m_index + first;
        if (tri[0] >= vertexCountInUse || tri[1] >= vertexCountInUse || tri[2] >= vertexCountInUse) {
            ++dropped;
            continue;
        }
        // Compacts in place. kept never passes first, so a move overwrites only entries that were
        // already examined, and nothing moves until a triangle has been dropped.
        if (kept != first)
            std::memmove(data->m_index + kept, tri, 3 * sizeof(uint16_t));
        kept += 3;
    }
    // The second test catches a partial triangle. With 8 indices and one bad triangle, kept is 3
    // and dropped is 1, which account for 6 of the 8.
    if (dropped || kept + 3 * dropped != indexCount)
        LogMsg(LOG_ERROR, "Geoset indices: %u of %u triangles dropped for vertices at or past %u%s", dropped,
               indexCount / 3, vertexCountInUse, indexCount % 3 ? ", partial triangle dropped" : "");
    data->m_indexCount = kept;
    // Depends on both the group sizes and the count in use, so the group sizes must be filled in
    // before this function is called.
    data->m_groupCountInUse = CountGroupsInUse(*data);
}

// Returns data with no reference and no index list. The caller installs the indices next and then
// wraps the data in a CGrGeoset, which takes the first reference.
CGrGeosetData* BuildData(uint32_t vertexCount, uint32_t vertexFvf, void* vertices, uint32_t groupCount,
                         const uint32_t* groupTransformCount, uint32_t transformListLength,
                         const uint32_t* transforms, bool ownVertices) {
    // With several groups the vertex must say which one it belongs to, or the counting below could
    // not divide them.
    if (!((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)))
        AssertFailed("(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)", __FILE__, __LINE__);
    // Position and the group lookup below read at fixed offsets 0 and 12, which hold only when the
    // position is there.
    if (!(vertexFvf & GR_FVF_POSITION))
        AssertFailed("vertexFvf & GR_FVF_POSITION", __FILE__, __LINE__);
    ASSERT(!vertexCount || vertices);
    CGrGeosetData* data = new CGrGeosetData;
    data->m_vertexFvf = vertexFvf;
    data->m_vertexCount = vertexCount;
    data->m_vertexCountInUse = vertexCount;
    data->m_stride = GrFvfGetVertexSize(vertexFvf);
    const size_t bytes = size_t(vertexCount) * data->m_stride;
    // An owned block is adopted without a copy and is later released with MemFree, so it must come
    // from that allocator and hold at least the bytes the format implies.
    if (ownVertices) {
        ASSERT(!vertices || MemSize(vertices) >= bytes);
        data->m_vertices = static_cast<uint8_t*>(vertices);
    } else if (bytes) {
        data->m_vertices = static_cast<uint8_t*>(ALLOC(bytes));
        std::memcpy(data->m_vertices, vertices, bytes);
    }
    // Zero groups are treated as one, so later code can count on group 0.
    if (!groupCount)
        groupCount = 1;
    data->m_groupVertexCount.SetCount(groupCount);
    // Only the number of vertices per group is kept. GroupFirst later treats the groups as
    // consecutive runs, so the vertices must be stored in group order.
    if ((vertexFvf & GR_FVF_GROUP) && vertexCount) {
        for (uint32_t& count : data->m_groupVertexCount)
            count = 0;
        uint32_t outside = 0;
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            uint32_t group;
            std::memcpy(&group, data->m_vertices + size_t(vertex) * data->m_stride + 12, sizeof(group));
            // The stray vertex goes to the last group, so the group counts still add up to the
            // vertex count. The index inside the vertex is left as it was.
            if (group >= groupCount) {
                group = groupCount - 1;
                ++outside;
            }
            ++data->m_groupVertexCount[group];
        }
        if (outside)
            LogMsg(LOG_ERROR,
                   "Geoset: %u vertices name a group at or past the %u groups; counted for the last", outside,
                   groupCount);
    } else {
        if (groupCount != 1)
            AssertFailed("groupCount == 1", __FILE__, __LINE__);
        data->m_groupVertexCount[0] = vertexCount;
    }
    data->m_groupTransformCount.SetCount(groupCount);
    uint32_t total = 0;
    for (uint32_t group = 0; group < groupCount; ++group) {
        // A null table means one transform per group.
        uint32_t count = groupTransformCount ? groupTransformCount[group] : 1;
        if (!count || count > 4) {
            // Blends of one to four transforms are all that the combiner and back ends draw.
            LogMsg(LOG_ERROR, "Geoset group %u blends %u transforms; clamped", group, count);
            // Zero becomes 1 and anything above four becomes 4, so a group naming 6 transforms
            // keeps the first 4.
            count = count ? 4 : 1;
        }
        data->m_groupTransformCount[group] = count;
        total += count;
    }
    // The list covers every group's transforms even when a file gives a shorter one.
    uint32_t length = groupCount > transformListLength ? groupCount : transformListLength;
    // With two groups of 2 and 3 transforms and a list of 3 entries, the length starts at 3 and
    // rises to 5. The two added entries name transform 0.
    if (length < total)
        length = total;
    data->m_groupTransforms.SetCount(length);
    uint32_t transformCount = 0;
    for (uint32_t entry = 0; entry < length; ++entry) {
        const uint32_t transform = (transforms && entry < transformListLength) ? transforms[entry] : 0;
        data->m_groupTransforms[entry] = transform;
        // One more than the highest transform named, not the number of different ones: the list
        // {0, 4, 2} gives 5.
        if (transform + 1 > transformCount)
            transformCount = transform + 1;
    }
    data->m_transformCount = transformCount;
    return data;
}

// A full copy of the vertices and groups; the index list is installed by the caller.
CGrGeosetData* CopyData(const CGrGeosetData& src) {
    CGrGeosetData* dst = new CGrGeosetData;
    if (dst == &src)
        AssertFailed("dst != &src", __FILE__, __LINE__);
    // Fresh data starts without references; the caller or the CGrGeoset built on it adds the
    // first.
    if (dst->GetRefCount() != 0)
        AssertFailed("dst->GetRefCount() == 0", __FILE__, __LINE__);
    const size_t bytes = size_t(src.m_vertexCount) * src.m_stride;
    // The copy gets its own block and no m_vertexSource, even when src borrows its vertices, so
    // the destructor will free this block itself.
    if (bytes) {
        dst->m_vertices = static_cast<uint8_t*>(ALLOC(bytes));
        std::memcpy(dst->m_vertices, src.m_vertices, bytes);
    }
    dst->m_groupVertexCount = src.m_groupVertexCount;
    dst->m_groupTransformCount = src.m_groupTransformCount;
    dst->m_groupTransforms = src.m_groupTransforms;
    dst->m_vertexFvf = src.m_vertexFvf;
    dst->m_vertexCount = src.m_vertexCount;
    dst->m_vertexCountInUse = src.m_vertexCountInUse;
    dst->m_stride = src.m_stride;
    dst->m_transformCount = src.m_transformCount;
    dst->m_groupCountInUse = src.m_groupCountInUse;
    return dst;
}

// Compares squared lengths, which spares a square root. Points exactly on the surface count as
// inside.
bool InsideVolume(const Vec3& p, uint32_t kind, float param) {
    const float across = p.x * p.x + p.y * p.y;
    if (kind == QUERY_CYLINDER)
        return across <= param * param;
    const float radius = param * p.z;
    return across <= radius * radius;
}

// The z part of the cross product of a to b and a to (x, y). It is negative to the right of the
// edge, zero on its line and positive to the left.
float EdgeSide(const Vec3& a, const Vec3& b, float x, float y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Needs the three corners clockwise in x and y, which Query ensures by skipping the other winding.
// For (0,0), (0,1), (1,0) the point (0.25, 0.25) gives -0.25, -0.5 and -0.25, so it is inside.
// Points on an edge count as inside.
bool InsideTriangle(const Vec3* p, float x, float y) {
    return EdgeSide(p[0], p[1], x, y) <= 0.0f && EdgeSide(p[1], p[2], x, y) <= 0.0f &&
           EdgeSide(p[2], p[0], x, y) <= 0.0f;
}

float MinZ(const Vec3* p) {
    return std::fmin(p[0].z, std::fmin(p[1].z, p[2].z));
}

void TestRayTriangle(const Vec3* p, float* best) {
    // In ray space the ray is the z axis, so hitting the triangle means that its x and y outline
    // contains the origin.
    if (!InsideTriangle(p, 0.0f, 0.0f))
        return;
    const Vec3 e1 = Sub(p[1], p[0]);
    const Vec3 e2 = Sub(p[2], p[0]);
    Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    float scale = n.x * n.x + n.y * n.y + n.z * n.z;
    // The squared length goes in and its inverse square root comes out, which scales the normal to
    // unit length.
    MathFastInvSqrt(&scale);
    n = Vec3{n.x * scale, n.y * scale, n.z * scale};
    if (std::isnan(n.z))
        AssertFailed("!isnan(normal.z)", __FILE__, __LINE__);
    const float minZ = MinZ(p);
    float z;
    if (n.z != 0.0f) {
        // The plane is n . p = n . p[0]; at x = y = 0 this leaves z alone. A plane with x + z = 5
        // is met at z = 5.
        z = (n.x * p[0].x + n.y * p[0].y + n.z * p[0].z) / n.z;
        if (std::isnan(z))
            AssertFailed("!isnan(z)", __FILE__, __LINE__);
        const float maxZ = std::fmax(p[0].z, std::fmax(p[1].z, p[2].z));
        // For a triangle seen nearly edge-on n.z is tiny and the division can throw z far away.
        // The hit lies within the triangle, so its corners bound z.
        z = z < minZ ? minZ : (z > maxZ ? maxZ : z);
    } else {
        // An edge-on triangle has no single crossing point, so its nearest corner stands for it.
        z = minZ;
    }
    if (z < *best)
        *best = z;
}

// An edge steeper than the cone's surface is inside outside its roots, not between them: the
// nearest inside point is an inside end or a root, in front of the apex.
void TestSteepConeEdge(const Vec3& P, const Vec3& D, float a, float b, float c, float disc, float* best) {
    // Accepts a point on the edge in front of the apex if it is nearer than the best so far. The
    // negated test also turns away a t that is not a number.
    auto consider = [&](float t) {
        if (!(t >= 0.0f && t <= 1.0f))
            return;
        const float z = P.z + t * D.z;
        if (z >= 0.0f && z < *best)
            *best = z;
    };
    // The quadratic a t t + b t + c is zero or less inside the cone; at t = 0 it is c and at t = 1
    // it is a + b + c.
    if (c <= 0.0f)
        consider(0.0f);
    if (a + b + c <= 0.0f)
        consider(1.0f);
    // With slope 1, P = (1, 0, 0) and D = (0, 0, 2), a = -4, b = 0 and c = 1, so disc is 16 and
    // the roots are 0.5 and -0.5. The far end is inside at z = 2, but the root 0.5 gives z = 1 and
    // wins.
    if (disc >= 0.0f) {
        const float root = std::sqrt(disc);
        consider((-b - root) / (2.0f * a));
        consider((-b + root) / (2.0f * a));
    }
}

void TestEdge(const Vec3& P, const Vec3& D, uint32_t kind, float param, float* best) {
    // An edge parallel to the cylinder's axis would make a zero and the roots below undefined. It
    // is inside or outside as a whole, so its lower end is the answer.
    if (kind == QUERY_CYLINDER && D.x == 0.0f && D.y == 0.0f) {
        if (P.x * P.x + P.y * P.y <= param * param) {
            const float z = std::fmin(P.z, P.z + D.z);
            if (z < *best)
                *best = z;
        }
        return;
    }
    // One quadratic serves both volumes: x x + y y - k z z - r r along P + t D. The cylinder sets
    // k to 0 and the cone sets r to 0.
    const float k = kind == QUERY_CONE ? param * param : 0.0f;
    const float r = kind == QUERY_CONE ? 0.0f : param;
    const float a = D.x * D.x + D.y * D.y - k * D.z * D.z;
    const float b = 2.0f * (P.x * D.x + P.y * D.y - k * P.z * D.z);
    const float c = P.x * P.x + P.y * P.y - k * P.z * P.z - r * r;
    const float disc = b * b - 4.0f * a * c;
    // A negative a turns the parabola over, so the inside part lies beyond the roots and the
    // interval logic below would be wrong.
    if (kind == QUERY_CONE && a < 0.0f) {
        TestSteepConeEdge(P, D, a, b, c, disc, best);
        return;
    }
    // With a not negative, the quadratic without real roots stays above zero, so the edge's line
    // never enters the volume.
    if (disc < 0.0f)
        return;
    const float root = std::sqrt(disc);
    float t1;
    float t2;
    if (kind == QUERY_CONE && a == 0.0f) {
        // With a = 0 the equation is linear and root equals the size of b. Choosing q as -b avoids
        // dividing by a: for b = 4 and c = -2, q is -4 and t = -4 / -8 = 0.5.
        const float q = b > 0.0f ? -root : root;
        t1 = t2 = 2.0f * c / (q - b);
    } else {
        t1 = (-b - root) / (2.0f * a);
        t2 = (-b + root) / (2.0f * a);
        if (t1 > t2) {
            const float swap = t1;
            t1 = t2;
            t2 = swap;
        }
    }
    // The line is inside between t1 and t2, and the edge covers t from 0 to 1. The cases below
    // pick the lowest z where the two overlap.
    const bool in1 = t1 >= 0.0f && t1 <= 1.0f;
    const bool in2 = t2 >= 0.0f && t2 <= 1.0f;
    float t;
    // With both roots on the edge, a rising edge is lowest where it enters and a falling one where
    // it leaves. With the first alone the inside part runs on to t = 1, and with the second alone
    // it starts at t = 0. In a cylinder, an edge wholly inside gives no result here, but the two
    // neighbouring edges lead to the outside corner and cover its ends.
    if (in1 && in2)
        t = D.z > 0.0f ? t1 : t2;
    else if (in1)
        t = D.z < 0.0f ? 1.0f : t1;
    else if (in2)
        t = D.z < 0.0f ? t2 : 0.0f;
    else
        return;
    const float z = P.z + t * D.z;
    if (z < *best)
        *best = z;
}

void TestVolumeTriangle(const Vec3* p, uint32_t kind, float param, float* best) {
    // Callers send a zero radius or slope to the ray test instead, so the volume has a real width
    // here.
    if (!param)
        AssertFailed("r", __FILE__, __LINE__);
    const float minDist = MinZ(p);
    // No point of the triangle is nearer than its nearest corner, so it cannot improve on the
    // best.
    if (minDist >= *best)
        return;
    // The volume is convex, so with the corners inside the whole triangle is inside and its
    // nearest corner is the answer.
    if (InsideVolume(p[0], kind, param) && InsideVolume(p[1], kind, param) &&
        InsideVolume(p[2], kind, param)) {
        *best = minDist;
        return;
    }
    Plane plane;
    MathPlaneFromPoints(&plane, p[0], p[1], p[2]);
    const Vec3 n{plane.x, plane.y, plane.z};
    const float d = plane.d;
    // A plane parallel to the axis has no single height over x and y, so it goes straight to the
    // edge tests.
    if (n.z != 0.0f) {
        float x;
        float y;
        float z;
        if (n.x == 0.0f && n.y == 0.0f) {
            x = 0.0f;
            y = 0.0f;
            // The plane is square to the axis and n.z is 1 or -1, so multiplying by it equals
            // dividing. With n.z = -1 and d = 5, z is 5.
            z = -n.z * d;
            if (kind == QUERY_CONE && z < 0.0f)
                z = INFINITY;  // the plane meets the axis behind the apex
        } else {
            const float h = std::sqrt(n.x * n.x + n.y * n.y);
            if (kind == QUERY_CYLINDER) {
                // The point on the cylinder's rim opposite the normal's sideways part, which is
                // the plane's low side when n.z is negative. For n = (0.6, 0, -0.8), d = 8 and
                // radius 1, x is -1 and z is 9.25, below the 10 at the axis.
                x = -param * n.x / h;
                y = -param * n.y / h;
                z = -(n.x * x + n.y * y + d) / n.z;
            } else {
                // The lowest point of the plane's section of the cone lies on the plane's
                // steepest line through the axis, on whichever side of the axis the section
                // reaches in front of the apex.
                const float G = -d / n.z;
                const float H = h / n.z;
                // J is the signed distance from the axis, the height there is G + H J, and the
                // cone's surface is where the size of J equals param times that height. With G =
                // 10, H = -0.5 and param = 0.5, towards is 5 / 1.25 = 4 at height 8, and away is
                // about -6.67 at height 13.33, so towards is taken.
                const float towards = G * param / (1.0f - H * param);
                const float away = -G * param / (1.0f + H * param);
                const float zTowards = G + H * towards;
                const float zAway = G + H * away;
                // A solution counts only on the side it was solved for and in front of the apex.
                // If neither does, z becomes INFINITY and the edges decide.
                const bool towardsValid = towards >= 0.0f && zTowards >= 0.0f;
                const bool awayValid = away <= 0.0f && zAway >= 0.0f;
                const float J = towardsValid && (!awayValid || zTowards <= zAway) ? towards : away;
                x = -J * n.x / h;
                y = -J * n.y / h;
                z = towardsValid || awayValid ? G + H * J : INFINITY;
            }
        }
        // This is the nearest the plane comes within the volume, so the triangle cannot be nearer
        // than that. INFINITY means no such point is known and must not end the test.
        if (z >= *best && z != INFINITY)
            return;
        // If the plane's nearest point falls within the triangle, it is the triangle's nearest
        // point too and the edges need no test.
        if (z != INFINITY && InsideTriangle(p, x, y)) {
            *best = z;
            if (!(minDist <= *best + TOLERANCE))
                AssertFailed("minDist <= *dist + TOLERANCE", __FILE__, __LINE__);
            return;
        }
    }
    // Otherwise the nearest touching point lies on the outline, so the three edges are tried in
    // turn, each lowering best if it can.
    TestEdge(p[0], Sub(p[1], p[0]), kind, param, best);
    TestEdge(p[1], Sub(p[2], p[1]), kind, param, best);
    TestEdge(p[2], Sub(p[0], p[2]), kind, param, best);
    if (!(minDist <= *best + TOLERANCE))
        AssertFailed("minDist <= *dist + TOLERANCE", __FILE__, __LINE__);
}

// Each bit says the point is beyond one boundary of the volume. When corners share a bit,
// everything between them is beyond that boundary too, so a nonzero AND rejects a triangle or a
// whole geoset without a closer test.
uint32_t Outcode(const Vec3& p, uint32_t kind, float param, float best) {
    uint32_t code = 0;
    if (kind == QUERY_RAY) {
        // The ray has no width, so each point is on one side or the other in x and in y. Corners
        // on the same side cannot surround the axis.
        code |= p.x < 0.0f ? 1 : 2;
        code |= p.y < 0.0f ? 4 : 8;
        if (p.z < 0.0f)
            code |= 0x10;
    } else if (kind == QUERY_CYLINDER) {
        if (p.x < -param)
            code |= 1;
        if (p.x > param)
            code |= 2;
        if (p.y < -param)
            code |= 4;
        if (p.y > param)
            code |= 8;
        if (p.z < 0.0f)
            code |= 0x10;
    } else if (p.z > 0.0f) {
        // The cone's half-width at this point's depth, so the four sides are sloping planes
        // through the apex.
        const float r = param * p.z;
        if (p.x < -r)
            code |= 1;
        if (p.x > r)
            code |= 2;
        if (p.y < -r)
            code |= 4;
        if (p.y > r)
            code |= 8;
    } else {
        // At or behind the apex the half-width is zero or negative, so the sign of x and y alone
        // tells which sloping plane the point is beyond.
        code = 0x10 | (p.x < 0.0f ? 1 : 2) | (p.y < 0.0f ? 4 : 8);
    }
    // Beyond the distance limit. Query passes its starting limit, so these codes do not tighten as
    // nearer hits are found.
    if (p.z > best)
        code |= 0x20;
    return code;
}

// Runs one query. groupMatrices: one per group in use, or null for the top of the world stack.
// gather: append the geoset's own positions of every touched triangle instead of finding the
// nearest.
uint32_t Query(const CGrGeosetData& data, const GrMatrix* groupMatrices, const Vec3& origin,
               const Vec3& direction, uint32_t kind, float param, float* distance, TArray<Vec3>* gather) {
    if (!data.m_indexCount)
        return 0;
    // The helper axis must not run along the ray. Taking x when the direction leans more to y, and
    // y otherwise, avoids that: (0, 1, 0) gets x and (0, 0, 1) gets y.
    const Vec3 auxiliary = std::fabs(direction.y) > std::fabs(direction.x) ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    GrMatrix frame;
    GrMatrixFromRay(&frame, origin, direction, auxiliary);
    // The buffers grow and are never shrunk, so they may hold more entries than this geoset has
    // vertices, with values left from earlier queries.
    if (s_points.Count() < data.m_vertexCount) {
        s_points.SetCount(data.m_vertexCount);
        s_codes.SetCount(data.m_vertexCount);
    }
    // The caller's distance is the limit to beat. Gathering has no limit, so it starts at
    // infinity.
    const float start = gather ? std::numeric_limits<float>::infinity() : *distance;
    // Starts with the six bits set; each vertex clears those that do not apply to it.
    uint32_t codeAnd = 0x3F;
    for (uint32_t group = 0; group < data.m_groupCountInUse; ++group) {
        GrMatrix m;
        // Takes a vertex from the geoset through the group's placement into ray space in one step,
        // where z is the distance along the ray.
        GrMatrixMultiply(&m, frame,
                         groupMatrices ? groupMatrices[group] : *GrTransformGet(GR_TRANSFORM_WORLD));
        const uint32_t first = data.GroupFirst(group);
        // Cut off at the count in use. Vertices past it get no point or code here, which is why
        // InstallIndices drops triangles that name them.
        const uint32_t count = data.GroupCount(group, first);
        for (uint32_t vertex = first; vertex < first + count; ++vertex) {
            GrMatrixTransformPoint(m, &s_points[vertex], data.Position(vertex));
            s_codes[vertex] = Outcode(s_points[vertex], kind, param, start);
            codeAnd &= s_codes[vertex];
        }
    }
    // A bit left over means that the whole geoset is beyond one boundary, so no triangle needs a
    // look.
    if (codeAnd)
        return 0;
    float best = start;
    for (uint32_t first = 0; first + 3 <= data.m_indexCount; first += 3) {
        const uint16_t* tri = data.m_index + first;
        if (s_codes[tri[0]] & s_codes[tri[1]] & s_codes[tri[2]] & 0x3F)
            continue;
        const Vec3 p[3] = {s_points[tri[0]], s_points[tri[1]], s_points[tri[2]]};
        // Twice the signed area in x and y. Positive is counter-clockwise and is skipped as facing
        // away; (0,0), (0,1), (1,0) gives -1 and is kept. Edge-on triangles give 0 and go on to
        // the tests.
        const float c = (p[0].y - p[1].y) * (p[2].x - p[1].x) - (p[0].x - p[1].x) * (p[2].y - p[1].y);
        if (c > 0.0f)
            continue;
        // While searching, the best so far carries over and shrinks, which lets later triangles
        // drop out early. While gathering, each triangle starts afresh, so that any touch shows as
        // a finite distance.
        float local = gather ? std::numeric_limits<float>::infinity() : best;
        if (kind == QUERY_RAY)
            TestRayTriangle(p, &local);
        else
            TestVolumeTriangle(p, kind, param, &local);
        if (gather) {
            if (local != std::numeric_limits<float>::infinity())
                for (uint32_t corner = 0; corner < 3; ++corner)
                    gather->Add(data.Position(tri[corner]));
        } else {
            best = local;
        }
    }
    // An unchanged best means nothing nearer was hit, and the caller's distance stays as it was.
    // Gathering reports through its array and returns 0 whatever it finds.
    if (gather || best == *distance)
        return 0;
    *distance = best;
    return 1;
}

// The vertices and groups of src without a copy: the new data holds a reference of the data that
// owns the vertex block.
CGrGeosetData* ShareData(CGrGeosetData* src) {
    CGrGeosetData* dst = new CGrGeosetData;
    // Refers to the real owner even when src itself borrows, so sharing from a shared geoset makes
    // no chain and does not keep the one in between alive.
    CGrGeosetData* owner = src->m_vertexSource ? src->m_vertexSource : src;
    owner->AddRef();
    dst->m_vertexSource = owner;
    dst->m_vertices = src->m_vertices;
    dst->m_groupVertexCount = src->m_groupVertexCount;
    dst->m_groupTransformCount = src->m_groupTransformCount;
    dst->m_groupTransforms = src->m_groupTransforms;
    dst->m_vertexFvf = src->m_vertexFvf;
    dst->m_vertexCount = src->m_vertexCount;
    dst->m_vertexCountInUse = src->m_vertexCountInUse;
    dst->m_stride = src->m_stride;
    dst->m_transformCount = src->m_transformCount;
    dst->m_groupCountInUse = src->m_groupCountInUse;
    return dst;
}

}  // namespace GrGeosetDetail

// ---- Data ----

CGrGeosetData::~CGrGeosetData() {
    // Data is destroyed through Release, which gets here only with the count at 0.
    if (m_refCount)
        AssertFailed("!m_refCount", __FILE__, __LINE__);
    MemFree(m_index);
    // Borrowed vertices belong to the owner and are given back by dropping the reference ShareData
    // took. The index list above is this data's own in either case.
    if (m_vertexSource)
        m_vertexSource->Release();
    else
        MemFree(m_vertices);
}

void CGrGeosetData::Release() {
    ASSERT(m_refCount > 0);
    // Deletes the object, so the caller must not touch it after giving up its reference.
    if (!--m_refCount)
        delete this;
}

// Adds up the sizes of the groups before this one, so the cost grows with the group number. Loops
// that visit the groups in order can keep a running sum, as IGrGeosetGetGroupBounds does.
uint32_t CGrGeosetData::GroupFirst(uint32_t group) const {
    uint32_t first = 0;
    for (uint32_t before = 0; before < group; ++before)
        first += m_groupVertexCount[before];
    return first;
}

// first must be the group's own start, from GroupFirst or a running sum. With counts {4, 4, 4} and
// 6 vertices in use, the groups give 4, 2 and 0.
uint32_t CGrGeosetData::GroupCount(uint32_t group, uint32_t first) const {
    if (first >= m_vertexCountInUse)
        return 0;
    const uint32_t left = m_vertexCountInUse - first;
    return m_groupVertexCount[group] < left ? m_groupVertexCount[group] : left;
}

// Returns a reference into the vertex block, not a copy, so it lasts as long as that block. The
// position is read from offset 0, which BuildData checks for, and the vertex number is not
// checked.
const Vec3& CGrGeosetData::Position(uint32_t vertex) const {
    return *reinterpret_cast<const Vec3*>(m_vertices + size_t(vertex) * m_stride);
}

// Takes a reference of its own. Data fresh from BuildData, CopyData or ShareData has none, so this
// makes the geoset its first holder.
CGrGeoset::CGrGeoset(CGrGeosetData* data) : CGrIdObject(DDI_ID_GEOSET), m_data(data) {
    data->AddRef();
}

CGrGeoset::~CGrGeoset() {
    m_data->Release();
}

// ---- Creation ----

CGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCount,
                           uint32_t transformListLength, const uint32_t* transforms, uint32_t ownership) {
    CGrGeosetData* data =
        GrGeosetDetail::BuildData(vertexCount, vertexFvf, vertices, groupCount, groupTransformCount,
                                  transformListLength, transforms, ownership & GR_GEOSET_OWN_VERTICES);
    // Follows BuildData because it needs the vertex count and group sizes set there.
    GrGeosetDetail::InstallIndices(data, indexCount, indices, ownership & GR_GEOSET_OWN_INDICES, vertexCount);
    CGrGeoset* geoset = new CGrGeoset(data);
    // The returned pointer carries one reference, which the caller must release.
    geoset->AddRef();
    return geoset;
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, void* vertices, uint32_t indexCount,
                         uint16_t* indices, uint32_t ownership) {
    // One group, with its transform count and list left to the defaults: one transform, number 0.
    return GrGeosetCreateGroups(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr,
                                ownership);
}

HGrGeoset GrGeosetCreateGroups(uint32_t vertexCount, uint32_t vertexFvf, void* vertices, uint32_t indexCount,
                               uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCount,
                               uint32_t transformListLength, const uint32_t* transforms, uint32_t ownership) {
    CGrGeoset* geoset = IGrGeosetCreate(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                                        groupTransformCount, transformListLength, transforms, ownership);
    // The handle is made before the creation reference is dropped. The other way round, the
    // release would end the geoset first.
    HGrGeoset handle = GrGeosetDetail::MakeHandle(geoset);
    geoset->Release();
    return handle;
}

HGrGeoset GrGeosetCreateCopy(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t ownership) {
    CGrGeoset* sourcePtr =
        static_cast<CGrGeoset*>(HandleGetObject(reinterpret_cast<const HandleRec*>(source), GR_KEY_GEOMETRY));
    if (!sourcePtr)
        AssertFailed("sourcePtr", __FILE__, __LINE__);
    ASSERT(sourcePtr->m_type == DDI_ID_GEOSET);
    CGrGeosetData* data = GrGeosetDetail::CopyData(*sourcePtr->m_data);
    // The copy keeps the source's count in use, so new triangles reaching past it are dropped.
    GrGeosetDetail::InstallIndices(data, indexCount, indices, ownership & GR_GEOSET_OWN_INDICES,
                                   data->m_vertexCountInUse);
    return GrGeosetDetail::MakeHandle(new CGrGeoset(data));
}

HGrGeoset GrGeosetCreateShared(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t flags) {
    CGrGeoset* sourcePtr =
        static_cast<CGrGeoset*>(HandleGetObject(reinterpret_cast<const HandleRec*>(source), GR_KEY_GEOMETRY));
    if (!sourcePtr)
        AssertFailed("sourcePtr", __FILE__, __LINE__);
    ASSERT(sourcePtr->m_type == DDI_ID_GEOSET);
    CGrGeosetData* data = GrGeosetDetail::ShareData(sourcePtr->m_data);
    // Starts with the full vertex count in use, not the source's, so this index list may name
    // vertices the source does not draw.
    GrGeosetDetail::InstallIndices(data, indexCount, indices, flags & GR_GEOSET_OWN_INDICES,
                                   data->m_vertexCount);
    return GrGeosetDetail::MakeHandle(new CGrGeoset(data));
}

void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t vertexCountInUse,
                        uint32_t ownership) {
    CGrGeoset* ptr = GrGeosetDetail::FromHandle(geoset);
    // The new list goes into a copy, so other holders of the old data, such as shared geosets
    // borrowing its vertices, keep seeing it unchanged. The price is a full copy of the vertices
    // on each call.
    CGrGeosetData* data = GrGeosetDetail::CopyData(*ptr->m_data);
    GrGeosetDetail::InstallIndices(data, indexCount, indices, ownership & GR_GEOSET_OWN_INDICES,
                                   vertexCountInUse);
    // SetIndices builds no CGrGeoset, so the reference its constructor would take is added by hand
    // before the old data is let go.
    data->AddRef();
    ptr->m_data->Release();
    ptr->m_data = data;
    // Done after the swap, so that a lookup through the id from here on finds the new data.
    IGrIdInvalidate(DDI_ID_GEOSET, ptr->m_id);
}

// ---- Queries ----

void GrGeosetGatherTriangles(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius,
                             TArray<Vec3>* out) {
    const CGrGeosetData& data = *GrGeosetDetail::FromHandle(geoset)->m_data;
    // Query wants a distance but neither reads nor writes it while gathering.
    float unused = 0.0f;
    // A radius of zero becomes a ray, because the volume test asserts a nonzero size. Found
    // triangles are appended, so out keeps what it already held.
    GrGeosetDetail::Query(data, nullptr, origin, direction,
                          radius ? GrGeosetDetail::QUERY_CYLINDER : GrGeosetDetail::QUERY_RAY, radius,
                          &unused, out);
}

uint32_t GrGeosetTestRay(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float slope,
                         float* distance) {
    const CGrGeosetData& data = *GrGeosetDetail::FromHandle(geoset)->m_data;
    // distance is the limit on entry and the nearer hit on return. It is left alone when the
    // result is 0.
    return GrGeosetDetail::Query(data, nullptr, origin, direction,
                                 slope ? GrGeosetDetail::QUERY_CONE : GrGeosetDetail::QUERY_RAY, slope,
                                 distance, nullptr);
}

uint32_t GrGeosetTestCylinder(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius,
                              float* distance) {
    const CGrGeosetData& data = *GrGeosetDetail::FromHandle(geoset)->m_data;
    return GrGeosetDetail::Query(data, nullptr, origin, direction,
                                 radius ? GrGeosetDetail::QUERY_CYLINDER : GrGeosetDetail::QUERY_RAY, radius,
                                 distance, nullptr);
}

uint32_t GrGeosetTestSegment(HGrGeoset geoset, const Vec3& start, const Vec3& end, float radius,
                             float* distance) {
    Vec3 direction{end.x - start.x, end.y - start.y, end.z - start.z};
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Also rejects a length that is not a number, and keeps the division below from dividing by
    // zero.
    if (!(length > 0.0f))
        return 0;
    direction = Vec3{direction.x / length, direction.y / length, direction.z / length};
    // The search ends at the segment's end or at the caller's limit, whichever is nearer: a
    // segment of length 10 with a limit of 25 searches to 10. A local is used so that a miss does
    // not shorten the caller's distance.
    float limit = *distance < length ? *distance : length;
    if (!GrGeosetTestCylinder(geoset, start, direction, radius, &limit))
        return 0;
    *distance = limit;
    return 1;
}

uint32_t IGrGeosetTestRayGroups(const CGrGeoset* geoset, const GrMatrix* groupMatrices, const Vec3& origin,
                                const Vec3& direction, float slope, float* distance) {
    // The matrices replace the world transform and must cover each group in use; null falls back
    // to the world stack.
    return GrGeosetDetail::Query(*geoset->m_data, groupMatrices, origin, direction,
                                 slope ? GrGeosetDetail::QUERY_CONE : GrGeosetDetail::QUERY_RAY, slope,
                                 distance, nullptr);
}

void IGrGeosetGetGroupBounds(const CGrGeoset* geoset, GrBound* out) {
    const CGrGeosetData& data = *geoset->m_data;
    uint32_t first = 0;
    for (uint32_t group = 0; group < data.m_groupCountInUse; ++group) {
        const uint32_t count = data.GroupCount(group, first);
        // out needs room for each group in use. An empty group passes null, because its start may
        // lie past the vertices in use.
        GrBoundFromPoints(&out[group], count, count ? &data.Position(first) : nullptr, data.m_stride);
        // Moves on by the group's full size, not the clipped count, since that is where the next
        // group starts.
        first += data.m_groupVertexCount[group];
    }
}

// ---- Merging ----

void IGrGeosetAppend(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint16_t* destIndices,
                     uint32_t* vertexOffset, uint32_t* indexOffset, const GrMatrix* world,
                     const GrMatrix* texture) {
    const CGrGeosetData& data = *geoset->m_data;
    // A group index picks a palette entry by its low byte: every entry holds the one placement.
    static GrMatrix s_palette[256];
    // Without a group in the source the converter uses entry 0 alone, so the single matrix can
    // serve as the palette.
    const GrMatrix* palette = world;
    // The palette is one static array refilled on each call, so appends must not run at the same
    // time.
    if (world && (data.m_vertexFvf & GR_FVF_GROUP)) {
        for (GrMatrix& entry : s_palette)
            entry = *world;
        palette = s_palette;
    }
    // Converts the whole vertex array, including vertices past the count in use, so that the index
    // offset below holds for each of them. Dropping a group always transforms, so world must be
    // given in that case.
    ConvertFvf(destVertices, *vertexOffset, destFvf, data.m_vertices, data.m_vertexFvf, data.m_vertexCount,
               palette, world ? 1 : 0);
    // Runs on the converted vertices, hence the destination format, and changes set 0 alone.
    if ((destFvf & GR_FVF_TEXCOORD_MASK) && texture)
        GrFvfTransformTexCoords(destVertices, *vertexOffset, destFvf, 0, data.m_vertexCount, texture);
    // Indices move by the number of vertices already in the buffer: index 5 after 1000 vertices
    // becomes 1005. The sum is stored in 16 bits, so the merged buffer must stay within 65536
    // vertices.
    for (uint32_t index = 0; index < data.m_indexCount; ++index)
        destIndices[*indexOffset + index] = uint16_t(data.m_index[index] + *vertexOffset);
    *vertexOffset += data.m_vertexCount;
    *indexOffset += data.m_indexCount;
}

void IGrGeosetFillTexCoord(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                           uint32_t firstVertex, uint32_t texCoord, float u, float v) {
    const CGrGeosetData& data = *geoset->m_data;
    if (!(texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)))
        AssertFailed("texCoord < texCount", __FILE__, __LINE__);
    // The source had this set, so the conversion already wrote real coordinates there. Only a set
    // that the conversion left at zero is filled.
    if (texCoord < GR_FVF_TEXCOORD_COUNT(data.m_vertexFvf))
        return;
    const uint32_t stride = GrFvfGetVertexSize(destFvf);
    // The sets start after the fixed fields, and set number texCoord is 8 bytes per set further
    // on: for 0x305 and set 1 that is 24 + 8 = 32 in a 40-byte vertex.
    const uint32_t offset = GrFvfGetVertexSize(destFvf & ~GR_FVF_TEXCOORD_MASK) + 8 * texCoord;
    uint8_t* vertex = static_cast<uint8_t*>(destVertices) + size_t(firstVertex) * stride + offset;
    const float pair[2] = {u, v};
    // Covers the same number of vertices as IGrGeosetAppend, so firstVertex must be the offset
    // from before that call moved it on.
    for (uint32_t i = 0; i < data.m_vertexCount; ++i, vertex += stride)
        std::memcpy(vertex, pair, sizeof(pair));
}

// ---- Back-end callbacks ----

void IGrGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* vertexCountInUse) {
    // Hands out a pointer to the geoset's own list, not a copy. GrGeosetSetIndices releases that
    // data, so the pointer must be fetched again after a change.
    const CGrGeosetData& data = *IGrIdLookupAs<CGrGeoset>(DDI_ID_GEOSET, geosetId)->m_data;
    *indexCount = data.m_indexCount;
    *indices = data.m_index;
    *vertexCountInUse = data.m_vertexCountInUse;
}

void IGrGeosetGetVertices(uint32_t geosetId, uint32_t* vertexCount, const void** vertices,
                          uint32_t* vertexFvf) {
    // The block may belong to another geoset's data when this one was made shared; the reference
    // held through m_vertexSource keeps it alive. The full vertex count is given here, and the
    // count in use comes with the indices.
    const CGrGeosetData& data = *IGrIdLookupAs<CGrGeoset>(DDI_ID_GEOSET, geosetId)->m_data;
    *vertexCount = data.m_vertexCount;
    *vertices = data.m_vertices;
    *vertexFvf = data.m_vertexFvf;
}
