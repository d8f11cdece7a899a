// The outside path-finding library, loaded at run time when a map carries its mesh. Nothing of
// the kind exists on this platform, so by default the library is absent and a map with its chunk
// loads without a mesh; tests install a loader that hands out their own implementation.
#pragma once

#include "Engine/Map/MapLayers.h"

#include <cstdint>

// Positions on the library's mesh; cell -1 lies off the mesh.
struct PePosition {
    int32_t x, y, cell;
};

class IPeCollision {
public:
    virtual ~IPeCollision() = default;
    // The blocking line that was met.
    virtual void Line(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) = 0;
};

class IPePath {
public:
    virtual ~IPePath() = default;
    virtual uint32_t Count() = 0;
    virtual const PePosition* Positions() = 0;
};

class IPeShape {
public:
    virtual ~IPeShape() = default;
};

class IPeMesh {
public:
    virtual ~IPeMesh() = default;
    virtual void PreprocessCollision(IPeShape* shape, const char* const* attributes) = 0;
    virtual void PreprocessPathfind(IPeShape* shape, const char* const* attributes) = 0;
    virtual PePosition PositionFor(int32_t x, int32_t y, int32_t range) = 0;
    virtual float HeightAt(const PePosition& position) = 0;
    // The first obstacle along the line from start to the target point, or null; cell receives the
    // cell the line ends in.
    virtual IPeCollision* FirstCollision(IPeShape* shape, const char* const* context, const PePosition& start,
                                         int32_t targetX, int32_t targetY, int32_t* cell) = 0;
    virtual IPePath* ShortestPath(IPeShape* shape, const char* const* context, const PePosition& start,
                                  const PePosition& goal) = 0;
};

class IPeErrorHandler {
public:
    virtual ~IPeErrorHandler() = default;
    virtual int32_t Report(const char* type, const char* text) = 0;
};

class IPeRoot {
public:
    virtual ~IPeRoot() = default;
    virtual IPeShape* MakeShape(uint32_t count, const int32_t* coords) = 0;
    virtual IPeMesh* LoadMesh(const char* format, const void* data, uint32_t bytes,
                              const char* const* options) = 0;
    // Releases every shape, mesh, collision and path the root handed out.
    virtual void ReleaseAll() = 0;
};

// Makes the library's root with its error handler; null when the library is absent.
using PeLoaderProc = IPeRoot* (*)(IPeErrorHandler* handler);
// null restores the default, which finds no library.
void PeSetLoader(PeLoaderProc loader);

struct PeObject;

PeObject* PeCreate();
// A map's mesh chunk. Without the library the map keeps no mesh (logged once per process).
PeObject* PeLoad(uint32_t bytes, const void* data);
void PeFree(PeObject* pathEngine);
bool PeHasMesh(const PeObject* pathEngine);
bool PeQueryAltitude(PeObject* pathEngine, float x, float y, float* altitude);
void PeFindPathTo(PeObject* pathEngine, const PathPoint& start, const PathPoint& goal, float maxDistance,
                  uint32_t maxCount, uint32_t* count, PathPoint* points);
void PeFindPath(PeObject* pathEngine, const PathPoint& start, const Vec2& move, uint32_t stopAtWall,
                uint32_t maxCount, uint32_t* count, PathPoint* points);
