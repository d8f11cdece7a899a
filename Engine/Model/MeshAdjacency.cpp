#include "Base/Os/Assert.h"
#include "Engine/Model/MeshReduce.h"
#include "Engine/Model/MeshReduceInt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MeshReduceDetail {

void CKeyMap::Init(uint32_t expected) {
    uint32_t slots = 16;
    while (slots < expected * 2)
        slots <<= 1;
    m_slots.SetCount(slots);
    for (uint32_t i = 0; i < slots; ++i)
        m_slots.Ptr()[i] = {0, -1};
    m_mask = slots - 1;
}

uint32_t CKeyMap::Slot(uint64_t key) const {
    uint64_t h = key * 0x9E3779B97F4A7C15ull;
    uint32_t slot = uint32_t(h >> 32) & m_mask;
    while (m_slots.Ptr()[slot].value >= 0 && m_slots.Ptr()[slot].key != key)
        slot = (slot + 1) & m_mask;
    return slot;
}

int32_t CKeyMap::Find(uint64_t key) const {
    return m_slots.Ptr()[Slot(key)].value;
}

bool CKeyMap::Insert(uint64_t key, int32_t value) {
    SlotData& slot = m_slots.Ptr()[Slot(key)];
    if (slot.value >= 0)
        return false;
    slot = {key, value};
    return true;
}

}  // namespace MeshReduceDetail

using namespace MeshReduceDetail;

namespace {

struct WeldPosition {
    int32_t key;
    float pos[3];
    int32_t head;         // newest vertex
    int32_t nextSameKey;  // next position of the same key, in creation order
    uint32_t count;
};

int32_t CellKey(const float* p, float cellSize) {
    const float q = (p[0] + p[1] + p[2]) / cellSize;
    // Positions far outside any model (or not numbers) share the outermost cells.
    if (!(q > -2.0e9f))
        return INT32_MIN + 2;
    if (q > 2.0e9f)
        return INT32_MAX - 2;
    return int32_t(q) - 1;
}

// Grid cell coordinates, kept within 21 bits each; clamping keeps neighbours neighbours.
int32_t GridCoord(float x, float size) {
    const float q = std::floor(x / size);
    if (!(q > -1048576.0f))
        return -1048576;
    if (q > 1048573.0f)
        return 1048573;
    return int32_t(q);
}

uint64_t GridKey(int32_t x, int32_t y, int32_t z) {
    const auto field = [](int32_t c) { return uint64_t(uint32_t(c + 1048577) & 0x1FFFFF); };
    return (field(x) << 42) | (field(y) << 21) | field(z);
}

// Corner numbers grouped by a key of their start, in corner order.
struct CornerLists {
    TArray<uint32_t> first;  // per key, then the end
    TArray<uint32_t> corners;
};

template <class Key>
void ListCorners(uint32_t keyCount, uint32_t indexCount, Key key, CornerLists* lists) {
    lists->first.SetCount(keyCount + 1);
    uint32_t* first = lists->first.Ptr();
    memset(first, 0, sizeof(uint32_t) * (keyCount + 1));
    for (uint32_t i = 0; i < indexCount; ++i)
        ++first[key(i) + 1];
    for (uint32_t k = 0; k < keyCount; ++k)
        first[k + 1] += first[k];
    lists->corners.SetCount(indexCount);
    TArray<uint32_t> fill;
    fill.Assign(first, keyCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        lists->corners.Ptr()[fill.Ptr()[key(i)]++] = i;
}

// The directed edges of the key maps below, found among the few corners that start where an edge
// ends: the first corner in order is the first triangle. A position that starts very many corners
// (a fan) leaves the work to the key maps, which take the same time for any shape.
bool EdgesByCorners(const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount, const int32_t* vp,
                    uint32_t positionCount, MeshAdjacency* result, uint32_t* notManifold) {
    constexpr uint32_t MOST = 32;
    CornerLists byPosition, byVertex;
    ListCorners(
        positionCount, indexCount, [&](uint32_t i) { return uint32_t(vp[indices[i]]); }, &byPosition);
    const uint32_t* pf = byPosition.first.Ptr();
    const uint32_t* pc = byPosition.corners.Ptr();
    for (uint32_t p = 0; p < positionCount; ++p)
        if (pf[p + 1] - pf[p] > MOST)
            return false;
    // Where no two vertices share a position, a vertex's corners are its position's, in the same
    // order: the triangle across by vertex numbers is the one across by positions.
    const bool welded = positionCount < vertexCount;
    if (welded)
        ListCorners(
            vertexCount, indexCount, [&](uint32_t i) { return uint32_t(indices[i]); }, &byVertex);
    const uint32_t* vf = byVertex.first.Ptr();
    const uint32_t* vc = byVertex.corners.Ptr();
    // The end of each corner's edge.
    TArray<uint16_t> ends;
    ends.SetCount(indexCount);
    uint16_t* end = ends.Ptr();
    for (uint32_t t = 0; t + 3 <= indexCount; t += 3) {
        end[t] = indices[t + 1];
        end[t + 1] = indices[t + 2];
        end[t + 2] = indices[t];
    }
    *notManifold = 0;
    for (uint32_t p = 0; p < positionCount && !*notManifold; ++p)
        for (uint32_t j = pf[p]; j < pf[p + 1] && !*notManifold; ++j)
            for (uint32_t k = j + 1; k < pf[p + 1]; ++k)
                if (vp[end[pc[j]]] == vp[end[pc[k]]]) {
                    *notManifold = 1;
                    break;
                }
    result->vertexAdj.SetCount(indexCount);
    result->positionAdj.SetCount(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint32_t a = indices[i], b = end[i];
        int32_t across = -1;
        for (uint32_t j = pf[vp[b]]; j < pf[vp[b] + 1]; ++j)
            if (vp[end[pc[j]]] == vp[a]) {
                across = int32_t(pc[j] / 3);
                break;
            }
        result->positionAdj.Ptr()[i] = across;
        if (!welded) {
            result->vertexAdj.Ptr()[i] = across;
            continue;
        }
        across = -1;
        for (uint32_t j = vf[b]; j < vf[b + 1]; ++j)
            if (end[vc[j]] == a) {
                across = int32_t(vc[j] / 3);
                break;
            }
        result->vertexAdj.Ptr()[i] = across;
    }
    return true;
}

// Welding: each vertex joins the first earlier position of its cell or of the next two cells up
// that lies within the weld distance. A grid of cells four times the weld distance finds the
// positions within reach without walking every position of a key; among them the probe order and
// creation order decide as above. At that size the reach of most vertices stays inside one or two
// cells on each axis, even where the vertices sit on a lattice of the cells' own spacing. Without
// the grid (no weld distance), the positions of each key are walked in creation order.
class CWelder {
public:
    CWelder(uint32_t vertexCount, float weldDistance)
        : m_weldDistance(weldDistance),
          m_weldSq(weldDistance * weldDistance),
          m_cellSize(10.0f * weldDistance),
          m_gridSize(4.0f * weldDistance),
          m_useGrid(weldDistance > 0.0f && std::isfinite(4.0f * weldDistance)) {
        m_positions.SetAlloc(vertexCount, 0);
        if (m_useGrid) {
            m_grid.Init(vertexCount);
            m_nextInCell.SetAlloc(vertexCount, 0);
        } else {
            m_cells.Init(vertexCount);
            m_cellTail.SetAlloc(vertexCount, 0);
        }
    }

    // The position a vertex at p joins, made when none lies within reach.
    int32_t Join(const float p[3]) {
        const int32_t key = CellKey(p, m_cellSize);
        int32_t cell[3] = {};
        const int32_t found = m_useGrid ? FindInGrid(p, key, cell) : FindInKeys(p, key);
        return found >= 0 ? found : Add(p, key, cell);
    }
    TArray<WeldPosition>& Positions() { return m_positions; }

private:
    // A position within reach lies at most one cell away on each axis; most of those cells are out
    // of reach and not looked at. The margin beyond the weld distance covers rounding where the
    // coordinates are small beside the cells; elsewhere all three cells are looked at.
    int32_t FindInGrid(const float p[3], int32_t key, int32_t cell[3]) const {
        int32_t low[3], high[3];
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(p[k]) < 65536.0f * m_weldDistance) {
                // The reach is under 0.3 of a cell; rounding of the cell fraction here stays far
                // below what is left of that.
                const float q = p[k] / m_gridSize, whole = std::floor(q), part = q - whole;
                cell[k] = int32_t(whole);
                low[k] = part < 0.3f ? cell[k] - 1 : cell[k];
                high[k] = part > 0.7f ? cell[k] + 1 : cell[k];
            } else {
                cell[k] = GridCoord(p[k], m_gridSize);
                low[k] = cell[k] - 1;
                high[k] = cell[k] + 1;
            }
        }
        int32_t found = -1;
        int64_t bestProbe = 3;
        for (int32_t z = low[2]; z <= high[2]; ++z)
            for (int32_t y = low[1]; y <= high[1]; ++y)
                for (int32_t x = low[0]; x <= high[0]; ++x) {
                    const int32_t id = m_grid.Find(GridKey(x, y, z));
                    for (int32_t at = id < 0 ? -1 : m_cellHead.Ptr()[id]; at >= 0;
                         at = m_nextInCell.Ptr()[at]) {
                        const WeldPosition& w = m_positions.Ptr()[at];
                        const int64_t probe = int64_t(w.key) - key;
                        if (probe < 0 || probe > bestProbe || (probe == bestProbe && at > found))
                            continue;
                        const float ex = w.pos[0] - p[0], ey = w.pos[1] - p[1], ez = w.pos[2] - p[2];
                        if (ex * ex + ey * ey + ez * ez <= m_weldSq) {
                            found = at;
                            bestProbe = probe;
                        }
                    }
                }
        return found;
    }

    int32_t FindInKeys(const float p[3], int32_t key) const {
        for (int32_t probe = 0; probe < 3; ++probe) {
            for (int32_t at = m_cells.Find(uint32_t(key + probe)); at >= 0;
                 at = m_positions.Ptr()[at].nextSameKey) {
                const WeldPosition& w = m_positions.Ptr()[at];
                const float dx = w.pos[0] - p[0], dy = w.pos[1] - p[1], dz = w.pos[2] - p[2];
                if (dx * dx + dy * dy + dz * dz <= m_weldSq)
                    return at;
            }
        }
        return -1;
    }

    int32_t Add(const float p[3], int32_t key, const int32_t cell[3]) {
        const int32_t added = int32_t(m_positions.Count());
        m_positions.Add({key, {p[0], p[1], p[2]}, -1, -1, 0});
        if (!m_useGrid) {
            m_cellTail.Add(added);
            const int32_t first = m_cells.Find(uint32_t(key));
            if (first < 0) {
                m_cells.Insert(uint32_t(key), added);
            } else {
                m_positions.Ptr()[m_cellTail.Ptr()[first]].nextSameKey = added;
                m_cellTail.Ptr()[first] = added;
            }
            return added;
        }
        const uint64_t gridKey = GridKey(cell[0], cell[1], cell[2]);
        int32_t id = m_grid.Find(gridKey);
        if (id < 0) {
            id = int32_t(m_cellHead.Count());
            m_grid.Insert(gridKey, id);
            m_cellHead.Add(-1);
        }
        m_nextInCell.Add(m_cellHead.Ptr()[id]);
        m_cellHead.Ptr()[id] = added;
        return added;
    }

    const float m_weldDistance, m_weldSq, m_cellSize, m_gridSize;
    const bool m_useGrid;
    TArray<WeldPosition> m_positions;
    CKeyMap m_grid;  // cell -> its number
    TArray<int32_t> m_cellHead, m_nextInCell;
    CKeyMap m_cells;             // key -> first position with that key
    TArray<int32_t> m_cellTail;  // position -> last position of its key (valid on the first only)
};

// Directed edges in two key maps (by positions and by vertex numbers), the first triangle of each
// kept; the triangle across an edge is the one of its reverse.
uint32_t EdgesByKeyMaps(const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount, const int32_t* vp,
                        MeshAdjacency* result) {
    uint32_t notManifold = 0;
    CKeyMap byPosition, byVertex;
    byPosition.Init(indexCount);
    byVertex.Init(indexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            ASSERT(a < vertexCount && b < vertexCount);
            if (!byPosition.Insert((uint64_t(uint32_t(vp[a])) << 32) | uint32_t(vp[b]), int32_t(t)))
                notManifold = 1;
            byVertex.Insert((a << 16) | b, int32_t(t));
        }
    }
    result->vertexAdj.SetCount(indexCount);
    result->positionAdj.SetCount(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint32_t a = indices[i], b = indices[i - i % 3 + (i % 3 + 1) % 3];
        result->positionAdj.Ptr()[i] = byPosition.Find((uint64_t(uint32_t(vp[b])) << 32) | uint32_t(vp[a]));
        result->vertexAdj.Ptr()[i] = byVertex.Find((b << 16) | a);
    }
    return notManifold;
}

}  // namespace

uint32_t MeshReduceAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                             uint32_t indexCount, const uint16_t* indices, float weldDistance,
                             MeshAdjacency* result) {
    return MeshReduceDetail::Adjacency(vertexSize, vertexCount, vertices, indexCount, indices, weldDistance,
                                       false, result);
}

uint32_t MeshReduceDetail::Adjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                                     uint32_t indexCount, const uint16_t* indices, float weldDistance,
                                     bool keyMapsOnly, MeshAdjacency* result) {
    ASSERT(vertexSize >= 12);
    ASSERT(indexCount % 3 == 0);
    ASSERT(vertexCount && vertices);
    ASSERT(indexCount && indices);
    ASSERT(result);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);

    CWelder welder(vertexCount, weldDistance);
    TArray<int32_t> vertexNext;
    vertexNext.SetCount(vertexCount);
    TArray<int32_t> vertexPosition;
    vertexPosition.SetCount(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float p[3];
        memcpy(p, bytes + size_t(v) * vertexSize, 12);
        const int32_t found = welder.Join(p);
        WeldPosition& w = welder.Positions().Ptr()[found];
        vertexNext.Ptr()[v] = w.head;
        w.head = int32_t(v);
        ++w.count;
        vertexPosition.Ptr()[v] = found;
    }
    result->sharedGroups.Clear();
    for (const WeldPosition& w : welder.Positions()) {
        if (w.count < 2)
            continue;
        result->sharedGroups.Add(uint16_t(w.count));
        for (int32_t v = w.head; v >= 0; v = vertexNext.Ptr()[v])
            result->sharedGroups.Add(uint16_t(v));
    }

    const int32_t* vp = vertexPosition.Ptr();
    uint32_t notManifold = 0;
    if (!keyMapsOnly && EdgesByCorners(indices, indexCount, vertexCount, vp, welder.Positions().Count(),
                                       result, &notManifold))
        return notManifold;
    return EdgesByKeyMaps(indices, indexCount, vertexCount, vp, result);
}
