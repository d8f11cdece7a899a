/*
 * Loads a map's path mesh through an installable loader and answers height, shortest-path and
 * straight-move queries on it. PeLoad builds the error handler, the root, the agent shape and the
 * mesh in that order, and prepares the mesh for that shape before a query can use it. Queries
 * round float coordinates to the mesh's integer positions, take cell -1 as no answer, and write at
 * most maxCount points into the caller's array. An object may exist without a mesh, and the
 * queries assert on one, so callers ask PeHasMesh first.
 */
#include "Engine/Map/PathEngine/PathEngine.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>

// Owns root and handler. The mesh and shape belong to the root and go with its ReleaseAll, so they
// are not deleted one by one.
struct PeObject {
    IPeRoot* root = nullptr;
    IPeMesh* mesh = nullptr;
    IPeShape* shape = nullptr;
    IPeErrorHandler* handler = nullptr;
};

namespace PeDetail {

class CLogHandler : public IPeErrorHandler {
public:
    int32_t Report(const char* type, const char* text) override {
        LogMsg(LOG_ERROR, "Path error (%s): %s", type, text);
        return 0;
    }
};

IPeRoot* NoLibrary(IPeErrorHandler*) {
    return nullptr;
}

// Never null, as PeSetLoader puts NoLibrary in place of null; PeLoad calls it unchecked.
PeLoaderProc s_loader = NoLibrary;
bool s_absentLogged = false;

// The agent's footprint on the mesh.
constexpr int32_t SHAPE[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
constexpr int32_t POSITION_RANGE = 50000;

void Append(const PathPoint& point, uint32_t maxCount, uint32_t* count, PathPoint* points) {
    if (*count < maxCount)
        points[(*count)++] = point;
}

// Rounds to the nearest unit, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. Callers
// must test the returned cell for -1.
PePosition PositionOf(PeObject* pe, float x, float y) {
    return pe->mesh->PositionFor(int32_t(std::lround(x)), int32_t(std::lround(y)), POSITION_RANGE);
}

}  // namespace PeDetail

void PeSetLoader(PeLoaderProc loader) {
    PeDetail::s_loader = loader ? loader : PeDetail::NoLibrary;
}

PeObject* PeCreate() {
    return new PeObject;
}

PeObject* PeLoad(uint32_t bytes, const void* data) {
    PeObject* pe = new PeObject;
    pe->handler = new PeDetail::CLogHandler;
    pe->root = PeDetail::s_loader(pe->handler);
    if (!pe->root) {
        // The library cannot exist here: the map loads without its mesh, as one without the chunk.
        if (!PeDetail::s_absentLogged) {
            PeDetail::s_absentLogged = true;
            LogMsg(LOG_ERROR, "Map: the outside path library is not available; the map's mesh is not used");
        }
        return pe;
    }
    // Six x, y pairs: a hexagon 20 units across on both axes, centred on the agent.
    pe->shape = pe->root->MakeShape(6, PeDetail::SHAPE);
    if (data && bytes)
        pe->mesh = pe->root->LoadMesh("tok", data, bytes, nullptr);
    // Empty data ends here just like a mesh the library refuses: everything made so far is freed
    // and the caller gets null, not a meshless object.
    if (!pe->mesh) {
        PeFree(pe);
        return nullptr;
    }
    pe->mesh->PreprocessCollision(pe->shape, nullptr);
    pe->mesh->PreprocessPathfind(pe->shape, nullptr);
    return pe;
}

void PeFree(PeObject* pe) {
    if (!pe)
        return;
    if (pe->root) {
        pe->root->ReleaseAll();
        delete pe->root;
    }
    // The root was given this handler, so the handler outlives it.
    delete pe->handler;
    delete pe;
}

bool PeHasMesh(const PeObject* pe) {
    return pe && pe->mesh;
}

bool PeQueryAltitude(PeObject* pe, float x, float y, float* altitude) {
    ASSERT(PeHasMesh(pe));
    const PePosition position = PeDetail::PositionOf(pe, x, y);
    if (position.cell == -1) {
        *altitude = 0.0f;
        return false;
    }
    *altitude = -pe->mesh->HeightAt(position);
    return true;
}

void PeFindPathTo(PeObject* pe, const PathPoint& start, const PathPoint& goal, float, uint32_t maxCount,
                  uint32_t* count, PathPoint* points) {
    ASSERT(PeHasMesh(pe));
    *count = 0;
    const PePosition from = PeDetail::PositionOf(pe, start.x, start.y);
    const PePosition to = PeDetail::PositionOf(pe, goal.x, goal.y);
    if (from.cell == -1 || to.cell == -1)
        return;
    IPePath* path = pe->mesh->ShortestPath(pe->shape, nullptr, from, to);
    if (!path)
        return;
    const uint32_t n = path->Count();
    // The positions are read out before the path that supplied them is deleted.
    const PePosition* positions = path->Positions();
    for (uint32_t i = 0; i < n && i < maxCount; ++i)
        points[(*count)++] = PathPoint{float(positions[i].x), float(positions[i].y), 0, nullptr};
    delete path;
}

void PeFindPath(PeObject* pe, const PathPoint& start, const Vec2& move, uint32_t stopAtWall,
                uint32_t maxCount, uint32_t* count, PathPoint* points) {
    ASSERT(PeHasMesh(pe));
    *count = 0;
    // Example: from (0,0) by (100,0) against a line (40,-30)-(120,30), t is 0.8 and the first
    // point (80,0). The rest (20,0) projects to 16 along (0.8,0.6), so leg two starts at
    // (79.4,0.8) and moves (12.8,9.6).
    Vec2 from = {start.x, start.y};
    Vec2 step = move;
    for (uint32_t leg = 0; leg < 2; ++leg) {
        const PePosition position = PeDetail::PositionOf(pe, from.x, from.y);
        if (position.cell == -1)
            return;
        const Vec2 target = {from.x + step.x, from.y + step.y};
        int32_t cell = -1;
        IPeCollision* hit =
            pe->mesh->FirstCollision(pe->shape, nullptr, position, int32_t(std::lround(target.x)),
                                     int32_t(std::lround(target.y)), &cell);
        if (!hit) {
            PeDetail::Append(PathPoint{target.x, target.y, 0, nullptr}, maxCount, count, points);
            return;
        }
        int32_t lx0, ly0, lx1, ly1;
        hit->Line(&lx0, &ly0, &lx1, &ly1);
        delete hit;
        const Vec2 linePoint = {float(lx0), float(ly0)};
        const Vec2 lineDir = {float(lx1 - lx0), float(ly1 - ly0)};
        float t = 0.0f, s = 0.0f;
        Vec2 stop = from;
        // Only t is tested, so the blocking line counts as endless. With no crossing ahead the
        // agent stays at the leg's start and keeps the whole move for the slide.
        if (MathLineIntersect2(from, step, linePoint, lineDir, &t, &s) && t >= 0.0f) {
            t = t > 1.0f ? 1.0f : t;
            stop = {from.x + step.x * t, from.y + step.y * t};
        } else {
            t = 0.0f;
        }
        PeDetail::Append(PathPoint{stop.x, stop.y, 0, nullptr}, maxCount, count, points);
        if (stopAtWall || leg == 1)
            return;
        // Slide: one unit back off the line towards the start, then what is left of the move
        // along the line.
        const float length = std::sqrt(lineDir.x * lineDir.x + lineDir.y * lineDir.y);
        if (length == 0.0f)
            return;
        const Vec2 along = {lineDir.x / length, lineDir.y / length};
        Vec2 normal = {-along.y, along.x};
        if (normal.x * step.x + normal.y * step.y > 0.0f)
            normal = {-normal.x, -normal.y};
        const Vec2 rest = {step.x * (1.0f - t), step.y * (1.0f - t)};
        // Signed, so the order of the line's two ends does not matter.
        const float slide = rest.x * along.x + rest.y * along.y;
        from = {stop.x + normal.x, stop.y + normal.y};
        step = {along.x * slide, along.y * slide};
    }
}
