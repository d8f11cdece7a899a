// Footprints. A print is a quad of 7 x 14 units at scale 1 laid along the ground under the foot,
// cut along the terrain's tile grid and tile diagonals so that every piece lies on one terrain
// triangle and can take the ground's height at its corners exactly. Prints are appended to the
// dynamic vertex set of the 3072-unit cell they lie in; a cell holds at most 512 vertices, after
// which new prints overwrite the oldest ones in a ring. Prints never fade.
#include "Game/AgentView/AvFootprint.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Game/AgentView/AvChar.h"

#include "AvFootprintMaterial.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns a footstep into ground triangles and remembers where feet have been. AvFootprintInit must
// run first: it picks the vertex format and material and sizes the trail grid to the map.
// AvFootprintAdd checks a step, then FpBuildQuad cuts the print, FpEmit turns the pieces into
// vertices and indices, and FpAppend stores them in the step's cell; these stages hand their
// results on through scratch arrays in s_fp. AvFootprintCollect lists the models of cells near the
// eye and keeps those cells from eviction. The trail grid shares only the map rectangle and the
// lifetime.
constexpr float FP_TILE = 96.0f;
// Square of the least distance, 3 units, between one accepted step and the next.
constexpr float FP_SPACING_SQ = 9.0f;
constexpr float FP_HALF_WIDTH = 3.5f;
constexpr float FP_HALF_LENGTH = 7.0f;
// A vertex whose line value is within this of zero counts as lying on the line and goes to both
// halves, which avoids sliver pieces.
constexpr double FP_PLANE_EPSILON = 1e-8;
constexpr uint32_t FP_POLY_MAX = 32;
constexpr uint32_t FP_TEXTURE_PLAIN = 87548;
constexpr uint32_t FP_TEXTURE_LIT = 191423;
constexpr uint32_t FP_TEXTURE_FLAGS = 16;
constexpr uint32_t FP_MATERIAL_FLAGS = 64;
constexpr float FP_INF = std::numeric_limits<float>::infinity();

// A vertex of the print being built: position and texture coordinates.
struct FpVertex {
    Vec3 p;
    float u, v;
};
// A piece: indexes into the scratch vertices.
struct FpPoly {
    uint32_t count;
    uint32_t index[FP_POLY_MAX];
};
// One entry per stored print, oldest first. The counts tell FpAppend how many leading indices and
// how many ring vertices a dropped print gives back.
struct FpPrint {
    uint32_t indexCount;
    uint32_t vertexCount;
};

// A cell sits in the hash table and the age list at once. FpCellFor allocates it and FpFreeCell
// takes it out of both and deletes it.
struct FpCell {
    int32_t kx, ky;
    HGrDynaset set = nullptr;
    HGrModel model = nullptr;
    TArray<FpPrint> queue;
    // Vertices laid out so far in the set; this is also the length at which ringPos wraps.
    uint32_t alloc = 0;
    // The next vertex slot to be overwritten once the cell reuses its space.
    uint32_t ringPos = 0;
    // Vertices given back by dropped prints and not yet taken by a newer one.
    uint32_t freeCount = 0;
    // The full index list in the same age order as queue, so dropping the oldest prints means
    // deleting from the front.
    TArray<uint16_t> indices;
    // The range starts inside out, so the first print's minimum and maximum replace both ends.
    float zMin = FP_INF, zMax = -FP_INF;
    THashLink<FpCell> hashLink;
    TLink<FpCell> ageLink;
};

struct FpState {
    THashTable<FpCell> cells;
    // The head is the cell longest not collected, or not since its creation, and is the first to
    // be evicted.
    TList<FpCell> age{&FpCell::ageLink};
    uint32_t cellCount = 0;
    uint32_t cellLimit = AV_FOOTPRINT_CELLS_MAX;
    // Infinity makes the first step pass the spacing test, whatever its position.
    Vec3 lastPrint = {FP_INF, FP_INF, FP_INF};
    TArray<FpVertex> verts;
    TArray<FpPoly> polys;
    // The cutting functions read polys, write next and then swap the two, so both keep their
    // memory from one cut to the next.
    TArray<FpPoly> next;
    TArray<uint8_t> out;  // the print's vertices in the cell's format
    TArray<uint16_t> outIndices;
    HGrMaterial material = nullptr;
    // Set once by AvFootprintInit; it decides the vertex size, format, texture, material and
    // surface table together, so it must not change while cells exist.
    uint32_t lit = 0;
    // One value per map square, 0 when empty. Bit 15 marks a spot, bits 6 to 11 hold its y within
    // the square and bits 0 to 5 its x.
    TArray<uint16_t> trail;
    uint32_t columns = 0, rows = 0;
    Rect rect = {};
};
FpState s_fp;

Vec3 Add3(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Sub3(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Scale3(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot3(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross3(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <class H>
void FpClose(H handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(handle));
}

uint32_t FpVertexSize() {
    // Position and texture coordinates take 12 + 8 = 20 bytes; the lit format adds three vectors
    // of 12 bytes, which makes 56. FpEmit writes to these same offsets.
    return s_fp.lit ? 56u : 20u;
}

uint32_t FpCellHash(int32_t kx, int32_t ky) {
    uint8_t key[8];
    std::memcpy(key, &kx, 4);
    std::memcpy(key + 4, &ky, 4);
    return HashBytes(key, 8);
}

FpCell* FpFindCell(int32_t kx, int32_t ky) {
    // Different keys can share a hash, so the coordinates themselves are compared.
    return s_fp.cells.FindIf(FpCellHash(kx, ky),
                             [kx, ky](const FpCell* c) { return c->kx == kx && c->ky == ky; });
}

void FpFreeCell(FpCell* cell) {
    s_fp.cells.Unlink(cell);
    cell->ageLink.Unlink();
    FpClose(cell->model);
    FpClose(cell->set);
    cell->queue.Destroy();
    cell->indices.Destroy();
    delete cell;
    --s_fp.cellCount;
}

FpCell* FpCellFor(const Vec3& p) {
    // Floor, not a plain cast: x = -10 belongs to cell -1, while a cast would put it in cell 0
    // with the positive side.
    const int32_t kx = int32_t(std::floor(p.x / AV_FOOTPRINT_CELL));
    const int32_t ky = int32_t(std::floor(p.y / AV_FOOTPRINT_CELL));
    if (FpCell* cell = FpFindCell(kx, ky))
        return cell;
    // At the limit the oldest cell goes, with all its prints. The limit is never 0, since
    // AvFootprintSetCellLimit turns 0 into the default, so the age list has a head here.
    if (s_fp.cellCount + 1 > s_fp.cellLimit)
        FpFreeCell(s_fp.age.Head());
    auto* cell = new FpCell;
    cell->kx = kx;
    cell->ky = ky;
    cell->set = GrDynasetCreate(s_fp.lit ? AV_FOOTPRINT_FVF_LIT : AV_FOOTPRINT_FVF_PLAIN, 0);
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(cell->set);
    cell->model = GrModelCreate(1, &geometry, &s_fp.material, nullptr, nullptr);
    if (cell->model) {
        GrModelSetRenderGroup(cell->model, 2);
        // The model gets the identity transform because the prints' vertices are already in world
        // coordinates.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(cell->model, 0);
    }
    s_fp.cells.Add(cell, FpCellHash(kx, ky));
    s_fp.age.LinkTail(cell);
    ++s_fp.cellCount;
    return cell;
}

float FpGround(float x, float y) {
    // Up is towards negative z, as the default normal in AvFootprintAdd shows, so subtracting 1
    // raises the print one unit above the ground.
    return MapGetAltitude(PathPoint{x, y, 0, nullptr}, 1) - 1.0f;
}

// Cuts poly by the line a x + b y + c = 0 into the two halves; false when it lies on one side.
// Crossing vertices are made once per edge of this cut.
struct FpEdgeCut {
    uint32_t i, j, made;
};
bool FpCut(const FpPoly& poly, double a, double b, double c, FpPoly* front, FpPoly* back,
           TArray<FpEdgeCut>* made) {
    // The signed line value of each vertex. For the line x = 96, given as a = 1, b = 0, c = -96,
    // vertices at x = 94 and x = 100 get -2 and 4.
    double d[FP_POLY_MAX];
    bool anyFront = false, anyBack = false;
    for (uint32_t k = 0; k < poly.count; ++k) {
        const Vec3& p = s_fp.verts[poly.index[k]].p;
        d[k] = a * double(p.x) + b * double(p.y) + c;
        anyFront |= d[k] > FP_PLANE_EPSILON;
        anyBack |= d[k] < -FP_PLANE_EPSILON;
    }
    // A polygon that merely touches the line has vertices on one side only and is not cut. front
    // and back are then left unwritten, and the caller keeps the original.
    if (!anyFront || !anyBack)
        return false;
    front->count = back->count = 0;
    auto push = [](FpPoly* q, uint32_t index) {
        if (q->count < FP_POLY_MAX)
            q->index[q->count++] = index;
    };
    for (uint32_t k = 0; k < poly.count; ++k) {
        const uint32_t k2 = (k + 1) % poly.count;
        const uint32_t i = poly.index[k], j = poly.index[k2];
        const double d1 = d[k], d2 = d[k2];
        if (d1 > FP_PLANE_EPSILON) {
            push(front, i);
        } else if (d1 < -FP_PLANE_EPSILON) {
            push(back, i);
        } else {
            push(front, i);
            push(back, i);
        }
        // Only an edge with ends strictly on opposite sides needs a new vertex; where an end lies
        // on the line, that vertex already serves both halves.
        const bool crosses = (d1 > FP_PLANE_EPSILON && d2 < -FP_PLANE_EPSILON) ||
                             (d1 < -FP_PLANE_EPSILON && d2 > FP_PLANE_EPSILON);
        if (!crosses)
            continue;
        // Neighbouring pieces may run along a shared edge in opposite directions, so the pair is
        // matched both ways. Reusing the vertex lets both pieces meet at the same point and saves
        // a duplicate.
        uint32_t index = UINT32_MAX;
        for (const FpEdgeCut& e : *made)
            if ((e.i == i && e.j == j) || (e.i == j && e.j == i))
                index = e.made;
        if (index == UINT32_MAX) {
            // The fraction of the way from i to j: line values -2 and 4 give 1/3, which puts x at
            // 94 + 6/3 = 96.
            const float t = float(d1 / (d1 - d2));
            // These references point into s_fp.verts, so v must be complete before the Add below,
            // which may move the array.
            const FpVertex& v1 = s_fp.verts[i];
            const FpVertex& v2 = s_fp.verts[j];
            FpVertex v;
            v.p.x = v1.p.x + t * (v2.p.x - v1.p.x);
            v.p.y = v1.p.y + t * (v2.p.y - v1.p.y);
            // The height is read from the ground, not interpolated, because the terrain may bend
            // at the cut.
            v.p.z = FpGround(v.p.x, v.p.y);
            v.u = v1.u + t * (v2.u - v1.u);
            v.v = v1.v + t * (v2.v - v1.v);
            index = s_fp.verts.Add(v);
            made->Add({i, j, index});
        }
        push(front, index);
        push(back, index);
    }
    return true;
}

// Cuts every polygon of the list by the line, in place.
void FpCutAll(double a, double b, double c) {
    // One list serves all polygons, since all are cut by the same line and a shared edge must give
    // a single vertex.
    TArray<FpEdgeCut> made;
    s_fp.next.Clear();
    for (const FpPoly& poly : s_fp.polys) {
        FpPoly front, back;
        if (FpCut(poly, a, b, c, &front, &back, &made)) {
            s_fp.next.Add(front);
            s_fp.next.Add(back);
        } else {
            s_fp.next.Add(poly);
        }
    }
    std::swap(s_fp.polys, s_fp.next);
}

// Cuts each polygon by the diagonal of the tile it lies in (x - y = 96 (i - j)).
void FpCutByDiagonals() {
    TArray<FpEdgeCut> made;
    s_fp.next.Clear();
    for (const FpPoly& poly : s_fp.polys) {
        // The centre names the tile. A corner could lie on a tile border and round down into the
        // neighbour, while the centre of a piece already cut along the grid lies inside its tile.
        double cx = 0, cy = 0;
        for (uint32_t k = 0; k < poly.count; ++k) {
            cx += double(s_fp.verts[poly.index[k]].p.x);
            cy += double(s_fp.verts[poly.index[k]].p.y);
        }
        // A centre at (200, 50) gives ti = 2 and tj = 0, hence the line x - y = 192, which runs
        // from corner (192, 0) to (288, 96).
        const double ti = std::floor(cx / poly.count / FP_TILE), tj = std::floor(cy / poly.count / FP_TILE);
        FpPoly front, back;
        // Each tile has its own diagonal, so a vertex made for one polygon's line must not be
        // reused for another's.
        made.Clear();
        if (FpCut(poly, 1.0, -1.0, -double(FP_TILE) * (ti - tj), &front, &back, &made)) {
            s_fp.next.Add(front);
            s_fp.next.Add(back);
        } else {
            s_fp.next.Add(poly);
        }
    }
    std::swap(s_fp.polys, s_fp.next);
}

// The quad, cut, in the scratch arrays.
void FpBuildQuad(const Vec3& p, const Vec3& side, const Vec3& forward, float size, uint32_t foot,
                 uint32_t row) {
    s_fp.verts.Clear();
    s_fp.polys.Clear();
    const Vec3 a = Scale3(side, FP_HALF_WIDTH * size);
    const Vec3 l = Scale3(forward, FP_HALF_LENGTH * size);
    // The texture has four columns of width 0.25. Feet 0 and 1 use the right half and feet 2 and 3
    // the left; the random bit picks one of two columns there. Bit 0 of foot then mirrors the
    // column: foot 1 with random bit 1 runs from u = 1.0 to 0.75.
    const float u0 = 0.25f * float(RandomUnsigned() & 1) + (foot < 2 ? 0.5f : 0.0f);
    const float uA = (foot & 1) ? u0 + 0.25f : u0;
    const float uB = (foot & 1) ? u0 : u0 + 0.25f;
    const float vTop = 0.5f * float(row), vBottom = vTop + 0.5f;
    // The corners go round the quad in order; the edge walk in FpCut and the fans in FpEmit depend
    // on it.
    const Vec3 corners[4] = {Add3(Sub3(p, a), l), Add3(Add3(p, a), l), Sub3(Add3(p, a), l),
                             Sub3(Sub3(p, a), l)};
    const float us[4] = {uA, uB, uB, uA};
    const float vs[4] = {vTop, vTop, vBottom, vBottom};
    FpPoly quad{4, {0, 1, 2, 3}};
    float minX = FP_INF, minY = FP_INF, maxX = -FP_INF, maxY = -FP_INF;
    for (uint32_t k = 0; k < 4; ++k) {
        FpVertex v{corners[k], us[k], vs[k]};
        v.p.z = FpGround(v.p.x, v.p.y);
        s_fp.verts.Add(v);
        minX = std::min(minX, v.p.x);
        maxX = std::max(maxX, v.p.x);
        minY = std::min(minY, v.p.y);
        maxY = std::max(maxY, v.p.y);
    }
    s_fp.polys.Add(quad);
    // Floor and ceiling make a difference above 1 mean that a grid line falls inside the print.
    // From x = 90 to 100 the tiles are 0 and 2, so the line x = 96 cuts; from 90 to 96 they are 0
    // and 1, and none does.
    const int32_t tx0 = int32_t(std::floor(minX / FP_TILE)), tx1 = int32_t(std::ceil(maxX / FP_TILE));
    const int32_t ty0 = int32_t(std::floor(minY / FP_TILE)), ty1 = int32_t(std::ceil(maxY / FP_TILE));
    if (tx1 - tx0 > 1 || ty1 - ty0 > 1) {
        for (int32_t i = tx0 + 1; i < tx1; ++i)
            FpCutAll(1.0, 0.0, -double(FP_TILE) * i);
        for (int32_t j = ty0 + 1; j < ty1; ++j)
            FpCutAll(0.0, 1.0, -double(FP_TILE) * j);
    }
    // The diagonals come last because they need every piece to lie within a single tile.
    FpCutByDiagonals();
}

// The pieces as fans in the cell's vertex format: s_fp.out and s_fp.outIndices (0-based).
void FpEmit(const Vec3& n, const Vec3& forward, const Vec3& side, float factor) {
    // Maps scratch vertices to output numbers, given out at first use. Pieces that share a corner
    // thus share one output vertex.
    TArray<uint32_t> remap;
    remap.SetCount(s_fp.verts.Count());
    for (uint32_t& r : remap)
        r = UINT32_MAX;
    s_fp.out.Clear();
    s_fp.outIndices.Clear();
    uint32_t used = 0;
    const uint32_t size = FpVertexSize();
    auto vertex = [&](uint32_t index) -> uint16_t {
        if (remap[index] == UINT32_MAX) {
            remap[index] = used++;
            const FpVertex& v = s_fp.verts[index];
            uint8_t* out = s_fp.out.New(size);
            std::memcpy(out, &v.p, 12);
            if (s_fp.lit) {
                // The factor scales the two vectors along the ground, but not the normal.
                const Vec3 f = Scale3(forward, factor), s = Scale3(side, factor);
                std::memcpy(out + 12, &n, 12);
                std::memcpy(out + 24, &f, 12);
                std::memcpy(out + 36, &s, 12);
                std::memcpy(out + 48, &v.u, 4);
                std::memcpy(out + 52, &v.v, 4);
            } else {
                std::memcpy(out + 12, &v.u, 4);
                std::memcpy(out + 16, &v.v, 4);
            }
        }
        return uint16_t(remap[index]);
    };
    for (const FpPoly& poly : s_fp.polys) {
        // A piece of n corners becomes n - 2 triangles around its first corner: five corners give
        // three triangles and 9 indices. This works because a quad cut by straight lines leaves
        // convex pieces.
        for (uint32_t k = 1; k + 1 < poly.count; ++k) {
            s_fp.outIndices.Add(vertex(poly.index[0]));
            s_fp.outIndices.Add(vertex(poly.index[k]));
            s_fp.outIndices.Add(vertex(poly.index[k + 1]));
        }
    }
}

// Passes the cell's square and height range as bounds, so zMin and zMax must already include the
// new print. The whole index list is handed over each time.
void FpUnlock(FpCell* cell) {
    const Vec3 lo = {float(cell->kx) * AV_FOOTPRINT_CELL, float(cell->ky) * AV_FOOTPRINT_CELL, cell->zMin};
    const Vec3 hi = {lo.x + AV_FOOTPRINT_CELL, lo.y + AV_FOOTPRINT_CELL, cell->zMax};
    GrDynasetUnlockVertices(cell->set, lo, hi);
    GrDynasetSetIndices(cell->set, cell->indices.Count(), cell->indices.Ptr());
}

// Appends the print in s_fp.out to the cell; false when it cannot fit even an emptied ring.
bool FpAppend(FpCell* cell) {
    const uint32_t size = FpVertexSize();
    const uint32_t count = s_fp.out.Count() / size;
    // The comparison is strict, so the count stays below 512: with 500 in use, 11 more are
    // appended, while 12 go to the ring.
    if (cell->alloc + count < AV_FOOTPRINT_CELL_VERTICES) {
        const uint32_t base = cell->alloc;
        cell->alloc += count;
        auto* vertices = static_cast<uint8_t*>(GrDynasetLockVertices(cell->set, cell->alloc));
        // Only the new vertices are written; the earlier ones are expected to be still in the set
        // after the lock.
        std::memcpy(vertices + size_t(base) * size, s_fp.out.Ptr(), s_fp.out.Count());
        for (const uint16_t index : s_fp.outIndices)
            cell->indices.Add(uint16_t(index + base));
        FpUnlock(cell);
        return true;
    }
    // Ring: the oldest prints give their vertices back until the new one fits.
    uint32_t dropIndices = 0, dropPrints = 0;
    // Counted in a local, so a print that is refused leaves the cell untouched. With 3 free and 20
    // needed, dropping prints of 8 and 12 vertices gives 23, and 3 remain free afterwards.
    uint32_t freeCount = cell->freeCount;
    while (freeCount < count && dropPrints < cell->queue.Count()) {
        freeCount += cell->queue[dropPrints].vertexCount;
        dropIndices += cell->queue[dropPrints].indexCount;
        ++dropPrints;
    }
    // The test of alloc covers an empty cell given a print too large to append; the wrap below
    // would otherwise divide by zero.
    if (freeCount < count || !cell->alloc)
        return false;
    if (cell->ringPos >= cell->alloc)
        AssertFailed("chunk->vertexIndex < chunk->vertexCount", __FILE__, __LINE__);
    cell->queue.DeleteRange(0, dropPrints);
    cell->freeCount = freeCount;
    auto* vertices = static_cast<uint8_t*>(GrDynasetLockVertices(cell->set, cell->alloc));
    TArray<uint16_t> placed;
    // A print may wrap round the end of the ring, so each vertex's slot is recorded instead of a
    // single base. With alloc 510 and ringPos 505, eight vertices take slots 505 to 509 and 0 to
    // 2.
    placed.SetCount(count);
    for (uint32_t k = 0; k < count; ++k) {
        std::memcpy(vertices + size_t(cell->ringPos) * size, s_fp.out.Ptr() + size_t(k) * size, size);
        placed[k] = uint16_t(cell->ringPos);
        cell->ringPos = (cell->ringPos + 1) % cell->alloc;
    }
    cell->indices.DeleteRange(0, dropIndices);
    for (const uint16_t index : s_fp.outIndices)
        cell->indices.Add(placed[index]);
    cell->freeCount -= count;
    FpUnlock(cell);
    return true;
}

// Row and factor of the ground's surface; false when it takes no print.
bool FpSurface(int32_t surface, uint32_t* row, float* factor) {
    if (surface == 8 || surface == 12 || surface == 28 || surface == 40)
        return false;
    *row = 0;
    *factor = 1.0f;
    // Without lighting only the texture row depends on the surface, and the factor stays 1.
    if (!s_fp.lit) {
        *row = (surface == 48 || surface == 24 || surface == 44) ? 0 : 1;
        return true;
    }
    static constexpr float kFactor[13] = {0, 1, 1, 4, 4, 1, 0.1f, 4, 1, 1, 2, 0.15f, 4};
    // Surface numbers step by 4, so 24 gives kind 6 and factor 0.1, while 48 gives kind 12, factor
    // 4 and row 1. Numbers outside the table keep factor 1 and row 0.
    const uint32_t kind = uint32_t(surface) / 4;
    if (surface >= 0 && kind < 13) {
        *factor = kFactor[kind];
        *row = kind == 12 ? 1 : 0;
    }
    return true;
}

}  // namespace

void AvFootprintInit() {
    s_fp.cells.Init(&FpCell::hashLink, 64);
    // The lit format needs a device that has every capability in the mask; without a device the
    // plain one is chosen.
    s_fp.lit = GrDeviceIsCreated() &&
               (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & AV_FOOTPRINT_LIT_MASK) == AV_FOOTPRINT_LIT_CAPS;
    char16_t path[3];
    MakeArchiveFilePath(s_fp.lit ? FP_TEXTURE_LIT : FP_TEXTURE_PLAIN, path);
    HGrTexture texture = GrTextureCreateFromFile(path, FP_TEXTURE_FLAGS);
    if (s_fp.lit) {
        s_fp.material = GrMaterialCreateFromData(sizeof s_fpLitMaterial, s_fpLitMaterial, 1, &texture, 0,
                                                 nullptr, FP_MATERIAL_FLAGS);
    } else {
        const uint32_t op = 14, flags = 0x180;
        s_fp.material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, FP_MATERIAL_FLAGS, 4);
    }
    FpClose(texture);
    s_fp.verts.SetAlloc(64, 0);
    s_fp.polys.SetAlloc(32, 0);
    s_fp.lastPrint = {FP_INF, FP_INF, FP_INF};
    MapGetRect(&s_fp.rect);
    const float width = s_fp.rect.x1 - s_fp.rect.x0, height = s_fp.rect.y1 - s_fp.rect.y0;
    // The range test also turns away NaN and comes before the conversion to an integer. The added
    // 1 covers a last, partial square. A map without usable size gets 0, and the trail grid stays
    // empty.
    s_fp.columns = width >= 0 && width < 1e7f ? uint32_t(std::floor(width / AV_TRAIL_SQUARE)) + 1 : 0;
    s_fp.rows = height >= 0 && height < 1e7f ? uint32_t(std::floor(height / AV_TRAIL_SQUARE)) + 1 : 0;
    s_fp.trail.SetCount(s_fp.columns * s_fp.rows);
    for (uint16_t& cell : s_fp.trail)
        cell = 0;
}

void AvFootprintShutdown() {
    s_fp.verts.Destroy();
    s_fp.polys.Destroy();
    s_fp.next.Destroy();
    s_fp.out.Destroy();
    s_fp.outIndices.Destroy();
    s_fp.trail.Destroy();
    s_fp.columns = s_fp.rows = 0;
    // FpFreeCell unlinks each cell from the hash table, so the table may be destroyed only after
    // this loop. The material goes after the models that use it.
    while (FpCell* cell = s_fp.age.Head())
        FpFreeCell(cell);
    s_fp.cells.Destroy();
    FpClose(s_fp.material);
    s_fp.material = nullptr;
}

void AvFootprintAdd(const PathPoint& ground, const Vec3& position, const Vec2& facing, float scale,
                    uint32_t foot) {
    const float half = FP_HALF_LENGTH * scale;
    const Rect& r = s_fp.rect;
    // Half the print's length is kept clear of the map's edge in each direction. The negated test
    // also refuses a position that is NaN.
    if (!(position.x - half >= r.x0 && position.x + half <= r.x1 && position.y - half >= r.y0 &&
          position.y + half <= r.y1) ||
        !s_fp.material)
        return;
    if (!(std::isfinite(position.z) && std::isfinite(facing.x) && std::isfinite(facing.y) && scale > 0))
        return;
    const Vec3 d = Sub3(position, s_fp.lastPrint);
    if (Dot3(d, d) < FP_SPACING_SQ)
        return;
    // Recorded before the plane and surface are tested, so a step that leaves no print still
    // counts for the spacing. The one value is shared by all characters.
    s_fp.lastPrint = position;
    // Prints take their heights from ground plane 0, so a step on any other plane leaves none.
    if (ground.plane != 0)
        return;
    uint32_t row;
    float factor;
    if (!FpSurface(MapGetSurfaceType(ground), &row, &factor))
        return;
    FpCell* cell = FpCellFor(position);
    Vec3 n = {0, 0, -1};
    MapGetSurfaceNormal(PathPoint{position.x, position.y, 0, nullptr}, 0, &n);
    const Vec3 facing3 = {facing.x, facing.y, 0};
    // The two cross products lay the facing along the slope. Facing (1, 0, 0) with normal (0, 0,
    // -1) gives side (0, 1, 0) and forward (1, 0, 0) again; on a slope, forward tilts with the
    // ground.
    Vec3 side = Cross3(facing3, n);
    Vec3 forward = Cross3(n, side);
    const float length = std::sqrt(Dot3(forward, forward));
    // A zero facing has no direction to normalise; the negated test stops NaN as well.
    if (!(length > 0))
        return;
    forward = Scale3(forward, 1.0f / length);
    side = Cross3(n, forward);
    FpBuildQuad(position, side, forward, scale, foot & 3, row);
    FpEmit(n, forward, side, factor);
    if (!s_fp.outIndices.Count())
        return;
    // Must come before FpAppend, which passes this range on as the bounds of the vertex set.
    cell->zMin = std::min(cell->zMin, position.z - FP_HALF_LENGTH);
    cell->zMax = std::max(cell->zMax, position.z + FP_HALF_LENGTH);
    // The print is queued only once it is stored. Its counts must equal what FpAppend added, or
    // later drops would cut into the wrong triangles.
    if (FpAppend(cell))
        cell->queue.Add({s_fp.outIndices.Count(), s_fp.out.Count() / FpVertexSize()});
}

void AvFootprintCollect(TArray<HGrModel>* list) {
    const Vec3& eye = AvGetEyePosition();
    // Cells lie inside the map, so an eye more than two cells beyond it neighbours none; the same
    // bound keeps a wild eye (NaN, infinite, far out) from the cell index's conversion.
    const Rect& r = s_fp.rect;
    constexpr float reach = 2 * AV_FOOTPRINT_CELL;
    if (!(eye.x >= r.x0 - reach && eye.x <= r.x1 + reach && eye.y >= r.y0 - reach && eye.y <= r.y1 + reach))
        return;
    const int32_t kx = int32_t(std::floor(eye.x / AV_FOOTPRINT_CELL));
    const int32_t ky = int32_t(std::floor(eye.y / AV_FOOTPRINT_CELL));
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            FpCell* cell = FpFindCell(kx + dx, ky + dy);
            if (!cell)
                continue;
            if (cell->model)
                list->Add(cell->model);
            // Moving the cell to the tail marks it as recently near the eye, so eviction takes
            // cells left behind first.
            cell->ageLink.Unlink();
            s_fp.age.LinkTail(cell);
        }
    }
}

void AvTrailGridMark(const Vec2& point) {
    const Rect& r = s_fp.rect;
    if (!(point.x >= r.x0 && point.x < r.x1 && point.y >= r.y0 && point.y < r.y1))
        return;
    const float fxAll = (point.x - r.x0) / AV_TRAIL_SQUARE, fyAll = (point.y - r.y0) / AV_TRAIL_SQUARE;
    const uint32_t c = uint32_t(std::floor(fxAll)), rr = uint32_t(std::floor(fyAll));
    // The first spot in a square stays; later points there are ignored.
    if (c >= s_fp.columns || rr >= s_fp.rows || s_fp.trail[rr * s_fp.columns + c])
        return;
    // The place within the square is stored in steps of 1/63, which fit in 6 bits: halfway across
    // gives 31.
    const uint32_t fx = uint32_t(std::floor((fxAll - float(c)) * 63.0f));
    const uint32_t fy = uint32_t(std::floor((fyAll - float(rr)) * 63.0f));
    // The start is clamped at 0 because the unsigned index would wrap round at the first row or
    // column.
    for (uint32_t y = rr ? rr - 1 : 0; y <= rr + 1 && y < s_fp.rows; ++y) {
        for (uint32_t x = c ? c - 1 : 0; x <= c + 1 && x < s_fp.columns; ++x) {
            const uint16_t spot = s_fp.trail[y * s_fp.columns + x];
            if (!spot)
                continue;
            const float sx = r.x0 + (float(x) + float(spot & 0x3F) / 63.0f) * AV_TRAIL_SQUARE;
            const float sy = r.y0 + (float(y) + float((spot >> 6) & 0x3F) / 63.0f) * AV_TRAIL_SQUARE;
            const float ddx = sx - point.x, ddy = sy - point.y;
            // A point closer than one square's length to a spot nearby is dropped, so spots keep
            // their distance across square borders too.
            if (ddx * ddx + ddy * ddy < AV_TRAIL_SQUARE * AV_TRAIL_SQUARE)
                return;
        }
    }
    // Bit 15 keeps a spot at the square's very corner from reading as empty. With fx = 31 and fy =
    // 10 the value is 0x829F.
    s_fp.trail[rr * s_fp.columns + c] = uint16_t(0x8000 | fy << 6 | fx);
}

const uint16_t* AvGetTrailGrid(uint32_t* columns, uint32_t* rows) {
    *columns = s_fp.columns;
    *rows = s_fp.rows;
    // The grid still belongs to s_fp; the pointer holds until AvFootprintShutdown or the next
    // AvFootprintInit.
    return s_fp.trail.Count() ? s_fp.trail.Ptr() : nullptr;
}

uint32_t AvFootprintIsLit() {
    return s_fp.lit;
}

uint32_t AvFootprintCellCount() {
    return s_fp.cellCount;
}

void AvFootprintSetCellLimit(uint32_t limit) {
    s_fp.cellLimit = limit ? limit : AV_FOOTPRINT_CELLS_MAX;
}

// Index 0 is the cell next in line for eviction. The lists are copied out, but the vertex set's
// handle still belongs to the cell.
bool AvFootprintGetCell(uint32_t ageIndex, AvFootprintCellInfo* out) {
    FpCell* cell = s_fp.age.Head();
    for (uint32_t i = 0; cell && i < ageIndex; ++i)
        cell = s_fp.age.Next(cell);
    if (!cell)
        return false;
    out->keyX = cell->kx;
    out->keyY = cell->ky;
    out->vertices = cell->set;
    out->vertexCount = cell->alloc;
    out->ringPosition = cell->ringPos;
    out->freeCount = cell->freeCount;
    out->prints = cell->queue.Count();
    out->indices.Assign(cell->indices.Ptr(), cell->indices.Count());
    out->printVertices.Clear();
    for (const FpPrint& p : cell->queue)
        out->printVertices.Add(p.vertexCount);
    return true;
}

void AvFootprintLastPieces(TArray<Vec3>* points, TArray<uint32_t>* starts) {
    points->Clear();
    starts->Clear();
    for (const FpPoly& poly : s_fp.polys) {
        // Each piece runs from its start to the next one's, and the last to the end of points: a
        // triangle and then a quad give starts 0 and 3. The pieces are those of the last quad
        // built.
        starts->Add(points->Count());
        for (uint32_t k = 0; k < poly.count; ++k)
            points->Add(s_fp.verts[poly.index[k]].p);
    }
}

void AvFootprintSetViewHooks(AvHooks* hooks) {
    hooks->AvFootprintInit = AvFootprintInit;
    hooks->AvFootprintShutdown = AvFootprintShutdown;
    hooks->AvFootprintCollect = AvFootprintCollect;
}

void AvFootprintSetCharHooks(IAgentView::AvCharHooks* hooks) {
    hooks->Footprint = [](IAgentView::CChar* view, const Vec3& point, const Vec2& facing, float scale,
                          uint32_t foot) {
        // The surface and plane come from where the character stands, while the print itself is
        // laid at the foot's point.
        const Vec3& at = view->Position();
        AvFootprintAdd(PathPoint{at.x, at.y, view->Plane(), nullptr}, point, facing, scale, foot);
    };
    hooks->TrailGridMark = [](float x, float y) { AvTrailGridMark(Vec2{x, y}); };
}
