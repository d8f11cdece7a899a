// The path map's in-memory model: per plane a trapezoidal decomposition of the walkable space, the
// search structure that locates a point in it and the portals that join planes; the static obstacle
// grid and the prop table; and the per-search state of the planner. One thread uses a path map at a
// time.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/PriQ.h"
#include "Engine/Map/Path/Path.h"

#include <cstdint>

constexpr uint32_t PATH_SIGNATURE = 0xEEFE704C;
constexpr uint32_t PATH_VERSION = 12;
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;
constexpr uint16_t PATH_PORTAL_NONE = 0xFFFF;
constexpr uint8_t PATH_PORTAL_FLAG_BLOCKED = 4;
constexpr uint32_t PATH_PLANE_FLAG_OFF = 1;
constexpr uint32_t PATH_PORTAL_LIST_MAX = 1024;
constexpr uint32_t PATH_NODE_NONE = 0xFFFFFFFF;
constexpr uint32_t PATH_FIRST_Y_NODE = 0x40000000;
constexpr uint32_t PATH_FIRST_SINK_NODE = 0x80000000;
constexpr float PATH_BUFFER_BAND = 50.0f;
constexpr uint32_t PATH_LOCATE_LIMIT = 50000;
constexpr float PATH_OBSTACLE_CELL = 1024.0f;

// Sub-chunk tags of the path chunk.
enum : uint32_t {
    PATH_TAG_COUNTS = 0,
    PATH_TAG_VERTICES = 1,
    PATH_TAG_TRAPEZOIDS = 2,
    PATH_TAG_ROOT = 3,
    PATH_TAG_X_NODES = 4,
    PATH_TAG_Y_NODES = 5,
    PATH_TAG_SINKS = 6,
    PATH_TAG_STARTS = 7,
    PATH_TAG_PLANES = 8,
    PATH_TAG_PORTALS = 9,
    PATH_TAG_PORTAL_LISTS = 10,
    PATH_TAG_SEEDS = 11,
    PATH_TAG_PROPS = 12,
    PATH_TAG_OBSTACLES = 13,
    PATH_TAG_CHECKSUM = 14,
    PATH_TAG_END = 255,
};

// Record sizes in the bloated chunk.
constexpr uint32_t PATH_TRAPEZOID_BYTES = 44;
constexpr uint32_t PATH_X_NODE_BYTES = 16;
constexpr uint32_t PATH_Y_NODE_BYTES = 12;
constexpr uint32_t PATH_SINK_BYTES = 4;
constexpr uint32_t PATH_PORTAL_BYTES = 9;
constexpr uint32_t PATH_OBSTACLE_BYTES = 12;
constexpr uint32_t PATH_CELL_BYTES = 3;

// The edge at the larger y is the below edge.
struct PathTrapezoid {
    uint32_t id;
    PathTrapezoid* below[2];
    PathTrapezoid* above[2];
    uint16_t portalLeft;
    uint16_t portalRight;
    float belowY, aboveY;
    float belowLeft, belowRight;
    float aboveLeft, aboveRight;
};

enum : uint32_t { PATH_X_NODE = 0, PATH_Y_NODE = 1, PATH_SINK_NODE = 2 };

struct PathQueryNode {
    uint32_t type;
    uint32_t id;
    float x, y;    // X node: origin; Y node: vertex
    float dx, dy;  // X node: direction
    PathQueryNode* child[2];
    PathTrapezoid* trapezoid;  // sink node
};

struct PathPortal {
    uint16_t plane;
    uint16_t otherPlane;
    uint8_t flags;
    PathPortal* pair;
    uint32_t listCount;
    PathTrapezoid* const* list;
};

struct PathPlane {
    int32_t propIndex = -1;
    int32_t layer = -1;
    TArray<Vec2> seeds;
    TArray<PathTrapezoid> trapezoids;
    TArray<PathQueryNode> xNodes;
    TArray<PathQueryNode> yNodes;
    TArray<PathQueryNode> sinkNodes;
    TArray<PathTrapezoid*> portalLists;
    TArray<PathPortal> portals;
    PathQueryNode* root = nullptr;
};

struct PathObstacle {
    float x, y, radius;
};
struct PathObstacleCell {
    uint8_t count;
    uint16_t first;
};

struct PathStaticData {
    uint32_t guid[4] = {};
    TArray<PathPlane> map;
    uint32_t gridWidth = 0;
    uint32_t gridHeight = 0;
    TArray<PathObstacleCell> cells;
    TArray<PathObstacle> obstacles;
    // (prop index << 16) | layer, and the plane.
    TArray<uint32_t> propKeys;
    TArray<uint32_t> propPlanes;
    TArray<Vec2> starts;
    uint32_t trapezoidCount = 0;
    // Search structure nodes are numbered 1..queryNodeCount across the planes.
    uint32_t queryNodeCount = 0;
    bool checksumMismatch = false;
};

// One visited trapezoid of a search.
struct PathNode {
    uint32_t closed;
    float g;
    // The queue record of the plain planner; its value is the priority in both planners.
    TPriority<float> link;
    // The fast planner's distance estimate to the goal.
    float h;
    PathPoint entry;
    PathNode* parent;
    PathNode* next;
};

// A portal segment the path crosses: where a straight leg meets it, the path changes plane.
struct PathCrossing {
    float x, y, dx, dy;
    uint32_t plane;
    PathTrapezoid* trapezoid;
};

// An entry of the fast planner's open list: the priority beside the node, so that sifting reads
// one array.
struct PathHeapEntry {
    float priority;
    PathNode* node;
};

struct PathMap {
    PathStaticData* staticData = nullptr;
    TArray<uint32_t> planeFlags;
    TArray<PathNode*> nodeTable;
    // The buffer search's visited marks: a node was visited by the search whose stamp it holds.
    TArray<uint32_t> nodeSeen;
    uint32_t seenStamp = 0;
    TPriQ<PathNode, TPriority<float>> open{&PathNode::link};
    TArray<PathNode*> freeNodes;
    TArray<PathNode*> nodes;
    TArray<PathHeapEntry> heap;
    TArray<PathNode*> popped;
    TArray<PathCrossing> crossings;
    TArray<const PathQueryNode*> nodeStack;
    Rect mapRect{-1.0e30f, -1.0e30f, 1.0e30f, 1.0e30f};
    bool displayOn = false;
    uint32_t displayColor = 0;
    HGrModel displayModel = nullptr;
};

// ---- Display ----
// The ground altitude the display stands its walls on.
using PathAltitudeFn = float (*)(void* context, float x, float y);
void PathToggleDisplayWith(PathMap* path, uint32_t color, PathAltitudeFn altitude, void* context);

// ---- Planning ----
// The planner in its first, plain form, which PathFind must match point for point: the reference
// of the differential test.
void PathFindPlain(PathMap* path, const PathPoint& start, const PathPoint& goal, float maxDistance,
                   uint32_t maxCount, uint32_t* count, PathPoint* points);

// ---- Location ----
PathTrapezoid* PathFindTrapezoid(PathMap* path, const PathPoint& p);
PathTrapezoid* PathFindBufferTrapezoid(PathMap* path, const PathPoint& p);
PathTrapezoid* PathLocate(PathMap* path, const PathPoint& p, PathPoint* out);
bool PathTrapezoidContains(const PathTrapezoid& t, float x, float y);
float PathTrapezoidDistSq(const PathTrapezoid& t, float x, float y);

// The tolerant cross product the funnel and the walker share.
float PathCross(float ax, float ay, float bx, float by);
float PathCrossTolerant(float ax, float ay, float bx, float by);

// Whether a portal may be crossed: it has a pair, is not blocked, and leads to a plane that is on.
bool PathPortalOpen(const PathMap* path, const PathPortal& portal);

// Points in the trapezoid's planes' portal arrays.
inline const PathPortal* PathPortalOf(const PathPlane& plane, uint16_t number) {
    return number == PATH_PORTAL_NONE ? nullptr : &plane.portals[number];
}

// Whether the planner's and the walker's log lines are held back (events being played back).
bool PathLogQuiet();
// The mission id for log lines: the current map's, or -1 without one.
int32_t PathMissionId();

// ---- Obstacles ----
bool PathObstacleReadGrid(PathStaticData* data, const uint8_t* payload, uint32_t bytes);
bool PathObstacleContains(const PathStaticData* data, const Rect& mapRect, float x, float y);
