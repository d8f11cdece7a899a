// The line-of-sight test: a walk of the tree of cells along the segment, and per placement met on
// the way the whole segment against each of its model's solids in model space.
#include "Engine/Map/Sight/StInt.h"

#include "Base/Os/Assert.h"

#include <cstring>

namespace StTestDetail {

constexpr float PLANE_EPSILON = 1e-8f;

struct Query {
    CSight* sight;
    Vec3 from, to;
    uint32_t flags;
    float* fraction;
    float margin;
};

inline void LoadPlane(const uint8_t* at, float plane[4]) {
    memcpy(plane, at, 16);
}

inline Vec3 Transform(const float m[3][4], const Vec3& p) {
    return Vec3{m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// The enter and exit fractions of one plane, as both solid tests take them.
inline void Clip(float s, float e, float* tEnter, float* tExit) {
    if (s > e) {
        const float t = (s - PLANE_EPSILON) / (s - e);
        if (t > *tEnter)
            *tEnter = t;
    } else {
        const float t = (s + PLANE_EPSILON) / (s - e);
        if (t < *tExit)
            *tExit = t;
    }
}

inline bool Decide(float tEnter, float tExit, bool endOutside, float* t) {
    if (tEnter >= tExit && endOutside)
        return false;
    if (tEnter <= -1.0f)
        return false;
    *t = tEnter > 0.0f ? tEnter : 0.0f;
    return true;
}

void TestNode(const Query& q, uint32_t offset) {
    CSight* sight = q.sight;
    const CStData* data = sight->data;
    const uint8_t* node = data->nodes.Ptr() + offset;
    const uint32_t count = StLoadU32(node + 12);
    const uint8_t* models = data->models.Ptr();
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t i = StLoadU32(node + ST_NODE_HEAD_BYTES + 4 * n);
        if (sight->stamps[i] == sight->queryCount)
            continue;
        sight->stamps[i] = sight->queryCount;
        const StPlacement& placement = data->placements[i];
        const Vec3 p0 = Transform(placement.m, q.from);
        const Vec3 p1 = Transform(placement.m, q.to);
        const uint32_t state = sight->states[i];
        const uint8_t* model = models + placement.model;
        const uint32_t solids = StLoadU32(model);
        for (uint32_t s = 0; s < solids; ++s) {
            const uint8_t* solid = models + StLoadU32(model + 4 + 4 * s);
            const uint32_t flags = StLoadU32(solid);
            if (!(flags & q.flags & (ST_SOLID_CAMERA | ST_SOLID_SIGHT)))
                continue;
            if (((flags & ST_SOLID_STATE_1) && state != 1) || ((flags & ST_SOLID_STATE_2) && state != 2))
                continue;
            float t = 1.0f;
            const bool hit = q.margin == 0.0f
                                 ? StSolidTestPlain(solid + 8, StLoadU32(solid + 4), p0, p1, &t)
                                 : StSolidTestGrown(solid + 8, StLoadU32(solid + 4), p0, p1, q.margin, &t);
            if (hit && t < *q.fraction)
                *q.fraction = t;
        }
    }
}

// Walks the tree from the root. Each piece descends while it lies on one side of its node's split;
// a piece that crosses it is cut there and both halves go on, the nearer side first. The margin
// widens the band of a crossing only above the first crossing.
void Walk(const Query& q) {
    CSight* sight = q.sight;
    const uint8_t* nodes = sight->data->nodes.Ptr();
    StWalkEntry* stack = sight->walkStack.Ptr();
    const uint32_t capacity = sight->walkStack.Count();
    uint32_t top = 0;
    stack[top++] =
        StWalkEntry{0, 0, q.margin > 0.0f, {q.from.x, q.from.y, q.from.z}, {q.to.x, q.to.y, q.to.z}};
    const float m = q.margin;
    while (top) {
        StWalkEntry piece = stack[--top];
        for (;;) {
            TestNode(q, piece.node);
            const uint8_t* node = nodes + piece.node;
            const uint32_t children[2] = {StLoadU32(node), StLoadU32(node + 4)};
            const float split = StLoadF32(node + 8);
            const float d0 = piece.s[piece.axis] - split;
            const float d1 = piece.e[piece.axis] - split;
            const bool high = piece.useMargin ? (d0 > m && d1 > m) : (d0 > 0.0f && d1 > 0.0f);
            const bool low = piece.useMargin ? (d0 <= -m && d1 <= -m) : (d0 <= 0.0f && d1 <= 0.0f);
            if (high || low) {
                const uint32_t child = children[high ? 1 : 0];
                if (!child)
                    break;
                piece.node = child;
                piece.axis ^= 1;
                continue;
            }
            if (!children[0])
                break;
            const float t = d0 / (d0 - d1);
            float p[3];
            for (uint32_t k = 0; k < 3; ++k)
                p[k] = piece.s[k] + t * (piece.e[k] - piece.s[k]);
            StWalkEntry low0{children[0], piece.axis ^ 1, 0, {}, {}};
            StWalkEntry high1{children[1], piece.axis ^ 1, 0, {}, {}};
            if (d0 < d1) {
                memcpy(low0.s, piece.s, sizeof p), memcpy(low0.e, p, sizeof p);
                memcpy(high1.s, p, sizeof p), memcpy(high1.e, piece.e, sizeof p);
            } else {
                memcpy(low0.s, p, sizeof p), memcpy(low0.e, piece.e, sizeof p);
                memcpy(high1.s, piece.s, sizeof p), memcpy(high1.e, p, sizeof p);
            }
            ASSERT(top < capacity);
            stack[top++] = high1;
            piece = low0;
        }
    }
}

}  // namespace StTestDetail

bool StSolidTestPlain(const uint8_t* planes, uint32_t planeCount, const Vec3& p0, const Vec3& p1, float* t) {
    using namespace StTestDetail;
    float tEnter = -1.0f, tExit = 1.0f;
    bool startOutside = false, endOutside = false;
    for (uint32_t i = 0; i < planeCount; ++i) {
        float n[4];
        LoadPlane(planes + 16 * i, n);
        const float s = n[0] * p0.x + n[1] * p0.y + n[2] * p0.z + n[3];
        const float e = n[0] * p1.x + n[1] * p1.y + n[2] * p1.z + n[3];
        if (s > 0.0f && e > 0.0f)
            return false;
        if (s > 0.0f)
            startOutside = true;
        if (!(s < 0.0f && e < 0.0f))
            Clip(s, e, &tEnter, &tExit);
        if (e > 0.0f)
            endOutside = true;
    }
    // A segment that starts inside a solid is not blocked by it.
    if (!startOutside)
        return false;
    return Decide(tEnter, tExit, endOutside, t);
}

bool StSolidTestGrown(const uint8_t* planes, uint32_t planeCount, const Vec3& p0, const Vec3& p1,
                      float margin, float* t) {
    using namespace StTestDetail;
    float tEnter = -1.0f, tExit = 1.0f;
    bool startOutside = false, endOutside = false;
    const Vec3 dir{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    for (uint32_t i = 0; i < planeCount; ++i) {
        float n[4];
        LoadPlane(planes + 16 * i, n);
        const float d = n[3] - margin;
        const float s = n[0] * p0.x + n[1] * p0.y + n[2] * p0.z + d;
        const float e = n[0] * p1.x + n[1] * p1.y + n[2] * p1.z + d;
        if (s > 0.0f && e > 0.0f)
            return false;
        if (s > 0.0f)
            startOutside = true;
        // Only the planes that the segment runs against move its fractions.
        if (n[0] * dir.x + n[1] * dir.y + n[2] * dir.z < 0.0f && !(s < 0.0f && e < 0.0f))
            Clip(s, e, &tEnter, &tExit);
        if (e > 0.0f)
            endOutside = true;
    }
    if (startOutside)
        return Decide(tEnter, tExit, endOutside, t);
    // Starting inside the grown solid blocks at once; inside a shrunk one it does not.
    if (margin > 0.0f) {
        *t = 0.0f;
        return true;
    }
    return false;
}

bool StTestLine(CSight* sight, const Vec3& from, const Vec3& to, uint32_t flags, float* fraction,
                float margin) {
    using namespace StTestDetail;
    ASSERT(sight);
    ASSERT(fraction);
    if (!sight->data->nodes.Count())
        return false;
    *fraction = 1.0f;
    // Stamps of 0 mark placements no test has reached yet: on wrapping, every stamp starts over.
    if (++sight->queryCount == 0) {
        if (sight->stamps.Count())
            memset(sight->stamps.Ptr(), 0, sizeof(uint32_t) * sight->stamps.Count());
        sight->queryCount = 1;
    }
    Walk(Query{sight, from, to, flags ? flags : ST_SOLID_SIGHT, fraction, margin});
    return *fraction < 1.0f;
}
