/*
 * Turns the bytes of a path chunk into a PathMap, and creates and frees such maps. PathLoad makes
 * an empty map and lets ReadAll check the header and run its steps in file order, all through one
 * Reader whose cursor only moves forward. ReadPlane converts the file's numbers into direct
 * pointers between trapezoids, nodes and portals, so a plane's arrays get their final size before
 * a pointer is taken and must not be resized afterwards. Trapezoid ids, node ids and the portal
 * table run on from plane to plane. A failed step ends the load, and PathLoad then frees the
 * partly filled map.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathInt.h"
#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Map/Services/MsProgress.h"
#include "Engine/Map/Services/MsRead.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace PathLoadDetail {

// A bounded reader over one chunk; every failure logs one line and fails the load.
struct Reader {
    // The bytes from cursor up to, but not including, end are still unread. A failure does not
    // rewind the cursor.
    const uint8_t* cursor;
    const uint8_t* end;

    // Returns false so that a caller can log and leave in one return statement.
    bool Fail(const char* what) {
        LogMsg(LOG_ERROR, "Path: load failed: %s", what);
        return false;
    }
    // On success the cursor stands on the first payload byte, not behind it. The caller has to
    // step over the payload itself, as Records does.
    bool Tag(uint32_t tag, uint32_t* bytes) {
        if (!MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, tag, bytes)) {
            LogMsg(LOG_ERROR, "Path: load failed: sub-chunk %u missing or truncated", tag);
            return false;
        }
        return true;
    }
    // A sub-chunk whose payload holds exactly count records of a size.
    bool Records(uint32_t tag, uint64_t count, uint32_t size, const uint8_t** payload) {
        uint32_t bytes;
        if (!Tag(tag, &bytes))
            return false;
        // The 64-bit count makes this a 64-bit product. In 32 bits, 0x10000000 records of 16 bytes
        // would wrap to 0 and match an empty payload.
        if (uint64_t(bytes) != count * size) {
            LogMsg(LOG_ERROR, "Path: load failed: sub-chunk %u holds %u bytes for %llu records", tag, bytes,
                   (unsigned long long)count);
            return false;
        }
        *payload = cursor;
        cursor += bytes;
        return true;
    }
};

// Records are packed, and portal records are 9 bytes long, so a field can lie at any address.
// Copying the bytes avoids a misaligned read; the value is taken in the machine's own byte order.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
float F32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
// Rejects infinities and NaN alike. An empty range passes.
bool Finite(const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The fields stand in the order of the eight 32-bit words of the counts sub-chunk.
struct PlaneCounts {
    uint32_t seeds, vertices, trapezoids, xNodes, yNodes, sinks, portals, listLength;
};

// Resolves a node number of the file; false for a number past its plane's counts.
bool ResolveNode(PathPlane* plane, uint32_t number, PathQueryNode** out) {
    // Must come before the range tests: the none value also lies above PATH_FIRST_SINK_NODE and
    // would otherwise be taken for a sink number.
    if (number == PATH_NODE_NONE) {
        *out = nullptr;
        return true;
    }
    TArray<PathQueryNode>* nodes;
    uint32_t index;
    // One number space holds all three node kinds, split by range. For example, 5 is X node 5,
    // 0x40000003 is Y node 3 and 0x80000000 is sink 0.
    if (number < PATH_FIRST_Y_NODE) {
        nodes = &plane->xNodes;
        index = number;
    } else if (number < PATH_FIRST_SINK_NODE) {
        nodes = &plane->yNodes;
        index = number - PATH_FIRST_Y_NODE;
    } else {
        nodes = &plane->sinkNodes;
        index = number - PATH_FIRST_SINK_NODE;
    }
    // Only the array's size matters here, so a node may refer to one whose record has not been
    // decoded yet.
    if (index >= nodes->Count())
        return false;
    *out = &(*nodes)[index];
    return true;
}

// Neighbour links may be none and become null. For sinks and portal lists noneAllowed is false, so
// the none value runs into the range check and fails the load.
bool ResolveTrapezoid(PathPlane* plane, uint32_t number, bool noneAllowed, PathTrapezoid** out) {
    if (number == PATH_NODE_NONE && noneAllowed) {
        *out = nullptr;
        return true;
    }
    if (number >= plane->trapezoids.Count())
        return false;
    *out = &plane->trapezoids[number];
    return true;
}

using PortalTable = std::unordered_map<uint32_t, PathPortal*>;

// Reads one plane's sub-chunks in their fixed order. nodeId and portalTable belong to the caller
// because numbering and portal pairing continue across planes.
bool ReadPlane(Reader* r, PathStaticData* data, uint32_t planeIndex, uint32_t planeCount, uint32_t* nodeId,
               PortalTable* portalTable) {
    PathPlane* plane = &data->map[planeIndex];
    const uint8_t* p;
    if (!r->Records(PATH_TAG_COUNTS, 1, 32, &p))
        return false;
    PlaneCounts c;
    c.seeds = U32(p + 0);
    c.vertices = U32(p + 4);
    c.trapezoids = U32(p + 8);
    c.xNodes = U32(p + 12);
    c.yNodes = U32(p + 16);
    c.sinks = U32(p + 20);
    c.portals = U32(p + 24);
    c.listLength = U32(p + 28);
    // Every count is backed by bytes of the chunk before anything is allocated for it.
    const uint64_t remaining = uint64_t(r->end - r->cursor);
    // Each count is widened before it is multiplied, so neither the products nor their sum can
    // wrap. Sub-chunk headers are left out, which makes this a lower bound; the exact sizes are
    // tested as each sub-chunk is read.
    if (uint64_t(c.seeds) * 8 + uint64_t(c.vertices) * 8 + uint64_t(c.trapezoids) * PATH_TRAPEZOID_BYTES +
            uint64_t(c.xNodes) * PATH_X_NODE_BYTES + uint64_t(c.yNodes) * PATH_Y_NODE_BYTES +
            uint64_t(c.sinks) * PATH_SINK_BYTES + uint64_t(c.portals) * PATH_PORTAL_BYTES +
            uint64_t(c.listLength) * 4 >
        remaining)
        return r->Fail("plane counts exceed the chunk");
    // Keeps each node kind inside its own number range, so that every node can be named by exactly
    // one number.
    if (c.xNodes >= PATH_FIRST_Y_NODE || c.yNodes >= PATH_FIRST_Y_NODE || c.sinks >= PATH_FIRST_Y_NODE)
        return r->Fail("node count out of range");
    // Portal numbers have 16 bits and 0xFFFF means none, so 0xFFFF portals use numbers 0 to
    // 0xFFFE. List starts are 16-bit too, hence at most 0x10000 entries.
    if (c.portals > 0xFFFF || c.listLength > 0x10000)
        return r->Fail("portal count out of range");
    // trapezoidCount is the running total of the planes read so far. Testing the sum first keeps
    // the 32-bit ids below from wrapping.
    if (uint64_t(data->trapezoidCount) + c.trapezoids > 0xFFFFFFFFull)
        return r->Fail("trapezoid count out of range");

    // Seed points: the size field is passed over; the count comes from the counts.
    uint32_t ignored;
    if (!r->Tag(PATH_TAG_SEEDS, &ignored))
        return false;
    // Records cannot be used without the size field, so the bound is checked by hand before the
    // points are read.
    if (uint64_t(r->end - r->cursor) < uint64_t(c.seeds) * 8)
        return r->Fail("seed points truncated");
    plane->seeds.SetCount(c.seeds);
    for (uint32_t i = 0; i < c.seeds; ++i)
        plane->seeds[i] = Vec2{F32(r->cursor + i * 8), F32(r->cursor + i * 8 + 4)};
    r->cursor += uint64_t(c.seeds) * 8;

    if (!r->Records(PATH_TAG_VERTICES, c.vertices, 8, &p))
        return false;
    // Needed only during this call: the nodes below copy their coordinates out of it instead of
    // keeping vertex numbers.
    TArray<Vec2> vertices;
    vertices.SetCount(c.vertices);
    for (uint32_t i = 0; i < c.vertices; ++i) {
        vertices[i] = Vec2{F32(p + i * 8), F32(p + i * 8 + 4)};
        if (!Finite(&vertices[i].x, 2))
            return r->Fail("vertex not finite");
    }

    // All sizes are set before the first link is resolved. Trapezoids point at later trapezoids
    // and nodes at later nodes, and ResolveTrapezoid and ResolveNode check against these counts.
    plane->trapezoids.SetCount(c.trapezoids);
    plane->xNodes.SetCount(c.xNodes);
    plane->yNodes.SetCount(c.yNodes);
    plane->sinkNodes.SetCount(c.sinks);
    plane->portalLists.SetCount(c.listLength);
    plane->portals.SetCount(c.portals);

    if (!r->Records(PATH_TAG_TRAPEZOIDS, c.trapezoids, PATH_TRAPEZOID_BYTES, &p))
        return false;
    for (uint32_t i = 0; i < c.trapezoids; ++i, p += PATH_TRAPEZOID_BYTES) {
        PathTrapezoid* t = &plane->trapezoids[i];
        // Ids run across planes: if the first plane has 10 trapezoids, they get 0 to 9 and the
        // second plane starts at 10.
        t->id = data->trapezoidCount++;
        for (uint32_t k = 0; k < 4; ++k) {
            // Words 0 and 1 of the record are the below neighbours, words 2 and 3 the above ones;
            // k = 3 fills above[1].
            PathTrapezoid** slot = k < 2 ? &t->below[k] : &t->above[k - 2];
            if (!ResolveTrapezoid(plane, U32(p + 4 * k), true, slot))
                return r->Fail("trapezoid neighbour out of range");
        }
        t->portalLeft = U16(p + 16);
        t->portalRight = U16(p + 18);
        // PathPortalOf indexes the portal array without a bound check, so a number past the
        // plane's portals has to be refused here.
        if ((t->portalLeft != PATH_PORTAL_NONE && t->portalLeft >= c.portals) ||
            (t->portalRight != PATH_PORTAL_NONE && t->portalRight >= c.portals))
            return r->Fail("trapezoid portal out of range");
        float f[6];
        for (uint32_t k = 0; k < 6; ++k)
            f[k] = F32(p + 20 + 4 * k);
        if (!Finite(f, 6))
            return r->Fail("trapezoid not finite");
        t->belowY = f[0];
        t->aboveY = f[1];
        t->belowLeft = f[2];
        t->belowRight = f[3];
        t->aboveLeft = f[4];
        t->aboveRight = f[5];
    }

    if (!r->Records(PATH_TAG_ROOT, 1, 1, &p))
        return false;
    const uint8_t rootType = *p;

    if (!r->Records(PATH_TAG_X_NODES, c.xNodes, PATH_X_NODE_BYTES, &p))
        return false;
    const uint8_t* xRecords = p;
    if (!r->Records(PATH_TAG_Y_NODES, c.yNodes, PATH_Y_NODE_BYTES, &p))
        return false;
    const uint8_t* yRecords = p;
    if (!r->Records(PATH_TAG_SINKS, c.sinks, PATH_SINK_BYTES, &p))
        return false;
    const uint8_t* sinkRecords = p;

    // The type byte only selects the array; the root is always that array's element 0.
    TArray<PathQueryNode>* rootArray = rootType == 0   ? &plane->xNodes
                                       : rootType == 1 ? &plane->yNodes
                                       : rootType == 2 ? &plane->sinkNodes
                                                       : nullptr;
    if (!rootArray)
        return r->Fail("bad root type");
    // A plane whose every region was unreachable keeps no nodes: nothing lies on it.
    plane->root = rootArray->Count() ? &(*rootArray)[0] : nullptr;

    for (uint32_t i = 0; i < c.xNodes; ++i) {
        const uint8_t* q = xRecords + i * PATH_X_NODE_BYTES;
        PathQueryNode* n = &plane->xNodes[i];
        const uint32_t v0 = U32(q), v1 = U32(q + 4);
        if (v0 >= c.vertices || v1 >= c.vertices)
            return r->Fail("node vertex out of range");
        n->type = PATH_X_NODE;
        // Incrementing first makes ids start at 1. A first plane with 3 X nodes, 2 Y nodes and 1
        // sink uses 1 to 3, 4 to 5 and 6, and the next plane goes on at 7.
        n->id = ++*nodeId;
        n->x = vertices[v0].x;
        n->y = vertices[v0].y;
        // The direction is the unscaled difference of the two vertices: from (10, 20) to (13, 16)
        // it is (3, -4).
        n->dx = vertices[v1].x - vertices[v0].x;
        n->dy = vertices[v1].y - vertices[v0].y;
        n->trapezoid = nullptr;
        // Two finite vertices can still differ by more than a float holds, for example 3e38 and
        // -3e38.
        if (!std::isfinite(n->dx) || !std::isfinite(n->dy))
            return r->Fail("node direction not finite");
        if (!ResolveNode(plane, U32(q + 8), &n->child[0]) || !ResolveNode(plane, U32(q + 12), &n->child[1]))
            return r->Fail("node child out of range");
    }
    for (uint32_t i = 0; i < c.yNodes; ++i) {
        const uint8_t* q = yRecords + i * PATH_Y_NODE_BYTES;
        PathQueryNode* n = &plane->yNodes[i];
        const uint32_t v = U32(q);
        if (v >= c.vertices)
            return r->Fail("node vertex out of range");
        n->type = PATH_Y_NODE;
        n->id = ++*nodeId;
        n->x = vertices[v].x;
        n->y = vertices[v].y;
        n->dx = n->dy = 0.0f;
        n->trapezoid = nullptr;
        if (!ResolveNode(plane, U32(q + 4), &n->child[0]) || !ResolveNode(plane, U32(q + 8), &n->child[1]))
            return r->Fail("node child out of range");
    }
    for (uint32_t i = 0; i < c.sinks; ++i) {
        PathQueryNode* n = &plane->sinkNodes[i];
        n->type = PATH_SINK_NODE;
        n->id = ++*nodeId;
        n->x = n->y = n->dx = n->dy = 0.0f;
        n->child[0] = n->child[1] = nullptr;
        // A sink is where a search ends, so it must name a real trapezoid.
        if (!ResolveTrapezoid(plane, U32(sinkRecords + i * 4), false, &n->trapezoid))
            return r->Fail("sink trapezoid out of range");
    }

    if (!r->Records(PATH_TAG_PORTAL_LISTS, c.listLength, 4, &p))
        return false;
    for (uint32_t i = 0; i < c.listLength; ++i)
        if (!ResolveTrapezoid(plane, U32(p + i * 4), false, &plane->portalLists[i]))
            return r->Fail("portal list trapezoid out of range");

    if (!r->Records(PATH_TAG_PORTALS, c.portals, PATH_PORTAL_BYTES, &p))
        return false;
    for (uint32_t i = 0; i < c.portals; ++i, p += PATH_PORTAL_BYTES) {
        PathPortal* portal = &plane->portals[i];
        // The record holds four 16-bit fields, then the flags byte at offset 8.
        const uint32_t count = U16(p), start = U16(p + 2), other = U16(p + 4), pairId = U16(p + 6);
        // Both operands are 16-bit values held in 32 bits, so the sum cannot wrap. A list has at
        // most 1023 entries.
        if (count >= PATH_PORTAL_LIST_MAX || start + count > c.listLength)
            return r->Fail("portal list out of range");
        if (other >= planeCount)
            return r->Fail("portal plane out of range");
        portal->plane = uint16_t(planeIndex);
        portal->otherPlane = uint16_t(other);
        portal->flags = p[8];
        portal->listCount = count;
        // The portal does not own its list; it is a slice of the plane's portalLists.
        portal->list = plane->portalLists.Ptr() + start;
        portal->pair = nullptr;
        // A portal looks under the other plane and the pair id, and is filed under its own plane
        // and the same id. A portal of plane 2 leading to plane 5 with pair id 7 looks for
        // 0x00050007 and is filed as 0x00020007, the key its partner in plane 5 looks for. The
        // first of the two finds nothing; the second links both.
        const auto found = portalTable->find((other << 16) | pairId);
        portalTable->emplace((planeIndex << 16) | pairId, portal);
        if (found != portalTable->end()) {
            // Pairs are strictly one to one, so a further portal that finds an already linked
            // partner fails the load.
            if (found->second->pair)
                return r->Fail("portal paired twice");
            portal->pair = found->second;
            found->second->pair = portal;
        }
    }
    return true;
}

// Planes are read through an inner reader that ends with this payload, so a bad plane cannot run
// on into the next sub-chunk.
bool ReadPlanes(Reader* r, PathStaticData* data, MsProgress* progress) {
    uint32_t bytes;
    if (!r->Tag(PATH_TAG_PLANES, &bytes))
        return false;
    const uint8_t* planesEnd = r->cursor + bytes;
    Reader inner{r->cursor, planesEnd};
    uint32_t planeCount;
    if (!MapRead::Field(&inner.cursor, inner.end, &planeCount))
        return inner.Fail("plane count truncated");
    // A plane takes at least its ten sub-chunk headers and the counts.
    if (planeCount > 0xFFFF || uint64_t(planeCount) * (10 * 5 + 32 + 1) > uint64_t(inner.end - inner.cursor))
        return inner.Fail("plane count out of range");
    // The check above asks for at least 83 bytes per plane, so a small chunk cannot cause a huge
    // allocation: 830 bytes allow at most 10 planes.
    data->map.SetCount(planeCount);
    uint32_t nodeId = 0;
    // Lives for the whole loop, since the partners of a portal pair usually lie in different
    // planes.
    PortalTable portals;
    for (uint32_t i = 0; i < planeCount; ++i) {
        if (!ReadPlane(&inner, data, i, planeCount, &nodeId, &portals))
            return false;
        if (progress)
            progress->Set(float(i + 1) / float(planeCount));
    }
    // The planes must use up the payload exactly; leftover bytes mean the plane count and the data
    // disagree.
    if (inner.cursor != planesEnd)
        return inner.Fail("planes sub-chunk has trailing bytes");
    data->queryNodeCount = nodeId;
    r->cursor = planesEnd;
    return true;
}

// The table has one prop index per plane, and neighbouring planes with the same prop become its
// layers 0, 1, 2 and so on. Entry 0 is passed over, so plane 0 keeps prop and layer -1. The table
// 0, 7, 7, 9 gives plane 1 prop 7 layer 0, plane 2 prop 7 layer 1 and plane 3 prop 9 layer 0.
bool ReadProps(Reader* r, PathStaticData* data) {
    uint32_t bytes;
    if (!r->Tag(PATH_TAG_PROPS, &bytes))
        return false;
    Reader inner{r->cursor, r->cursor + bytes};
    uint16_t count;
    if (!MapRead::Field(&inner.cursor, inner.end, &count) || bytes != 2u + 2u * count)
        return inner.Fail("prop table size");
    // Each entry is written to the plane of the same index. A shorter table is accepted, and the
    // planes past its end keep -1.
    if (count > data->map.Count())
        return inner.Fail("prop table longer than the planes");
    // No 16-bit prop index equals -1, so the first entry compared starts at layer 0.
    int32_t prevProp = -1, layer = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t prop = U16(inner.cursor + i * 2);
        if (i == 0)
            continue;
        layer = prop == prevProp ? layer + 1 : 0;
        prevProp = prop;
        PathPlane* plane = &data->map[i];
        plane->propIndex = prop;
        plane->layer = layer;
        // propKeys and propPlanes grow together: the plane of key number n is propPlanes[n]. Prop
        // 7 layer 1 has the key 0x00070001.
        data->propKeys.Add((uint32_t(prop) << 16) | uint32_t(layer & 0xFFFF));
        data->propPlanes.Add(i);
    }
    r->cursor += bytes;
    return true;
}

bool ReadObstacles(Reader* r, PathStaticData* data) {
    uint32_t bytes;
    if (!r->Tag(PATH_TAG_OBSTACLES, &bytes))
        return false;
    if (!PathObstacleReadGrid(data, r->cursor, bytes))
        return false;
    // The grid reader gets the pointer by value, so the cursor is moved past the payload here.
    r->cursor += bytes;
    return true;
}

bool ReadChecksum(Reader* r, PathStaticData* data) {
    const uint8_t* p;
    if (!r->Records(PATH_TAG_CHECKSUM, 1, 5, &p))
        return false;
    // A nonzero fifth byte is only recorded; it does not fail the load. The four bytes before it
    // are not used.
    data->checksumMismatch = p[4] != 0;
    return true;
}

bool ReadAll(Reader* r, PathStaticData* data, MsProgress* progress) {
    uint32_t signature, version, sequence;
    if (!MapRead::Field(&r->cursor, r->end, &signature) || !MapRead::Field(&r->cursor, r->end, &version) ||
        !MapRead::Field(&r->cursor, r->end, &sequence))
        return r->Fail("header truncated");
    if (signature != PATH_SIGNATURE || version != PATH_VERSION)
        return r->Fail("wrong signature or version");
    // This sequence value marks a save that was not completed, so the chunk is refused even though
    // signature and version fit.
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        return r->Fail("unfinished save");
    // The start points are stepped over, not read, so a loaded map has an empty starts array.
    if (!MsChunkSkip(MAP_STAGE_BLOAT, &r->cursor, r->end))
        return r->Fail("start points truncated");
    struct Step {
        float weight;
        bool (*read)(Reader*, PathStaticData*, MsProgress*);
    };
    // The order is that of the file, and ReadProps also needs the planes in place. The weights add
    // up to 1, with nine tenths for the planes.
    static const Step steps[] = {
        {0.9f, ReadPlanes},
        {0.1f, [](Reader* r, PathStaticData* d, MsProgress*) { return ReadProps(r, d); }},
        {0.0f, [](Reader* r, PathStaticData* d, MsProgress*) { return ReadObstacles(r, d); }},
        {0.0f, [](Reader* r, PathStaticData* d, MsProgress*) { return ReadChecksum(r, d); }},
        {0.0f,
         [](Reader* r, PathStaticData*, MsProgress*) {
             uint32_t bytes;
             // The end tag must be empty. Bytes after it are not looked at.
             return r->Tag(PATH_TAG_END, &bytes) && (bytes == 0 || r->Fail("end tag with payload"));
         }},
    };
    for (const Step& step : steps) {
        if (progress)
            progress->Begin(step.weight);
        // The result is held until End has run, so that Begin and End stay paired when a step
        // fails.
        const bool ok = step.read(r, data, progress);
        if (progress)
            progress->End();
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace PathLoadDetail

// The caller owns the map and releases it with PathFree. startPoints may be null only when
// startCount is 0. The map has no planes, and its per-search tables are empty.
PathMap* PathCreate(const uint32_t guid[4], uint32_t startCount, const Vec2* startPoints) {
    ASSERT(!startCount || startPoints);
    PathMap* path = new PathMap;
    path->staticData = new PathStaticData;
    std::memcpy(path->staticData->guid, guid, 16);
    path->staticData->starts.Append(startPoints, startCount);
    return path;
}

// Returns null when the chunk is refused. progress may be null; the caller owns the result
// otherwise.
PathMap* PathLoad(const uint32_t guid[4], uint32_t bytes, const void* data, MsProgress* progress) {
    ASSERT(data || !bytes);
    PathMap* path = PathCreate(guid, 0, nullptr);
    PathLoadDetail::Reader reader{static_cast<const uint8_t*>(data),
                                  static_cast<const uint8_t*>(data) + bytes};
    if (!PathLoadDetail::ReadAll(&reader, path->staticData, progress)) {
        PathFree(path);
        return nullptr;
    }
    // One entry per plane. Zero leaves PATH_PLANE_FLAG_OFF clear, so every plane starts switched
    // on.
    path->planeFlags.SetCount(path->staticData->map.Count());
    for (uint32_t& flags : path->planeFlags)
        flags = 0;
    // One slot per trapezoid id across all planes, null because no search has run yet.
    path->nodeTable.SetCount(path->staticData->trapezoidCount);
    for (PathNode*& node : path->nodeTable)
        node = nullptr;
    // Node ids start at 1, so the highest one needs an extra entry; entry 0 belongs to no node.
    path->nodeSeen.SetCount(path->staticData->queryNodeCount + 1);
    for (uint32_t& seen : path->nodeSeen)
        seen = 0;
    return path;
}

// Also handles a map whose load failed halfway: it then has no display model and no search nodes.
// path itself must not be null.
void PathFree(PathMap* path) {
    ASSERT(path);
    if (path->displayModel)
        HandleClose(reinterpret_cast<HandleRec*>(path->displayModel));
    // The queue works through the link member inside the nodes, so it is emptied before nodes are
    // deleted.
    path->open.Clear();
    for (PathNode* node : path->freeNodes)
        delete node;
    delete path->staticData;
    delete path;
}
