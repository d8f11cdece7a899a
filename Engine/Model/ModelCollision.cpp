/*
 * Answers spatial queries against the collision layers of a placed model instance, and opens and
 * parses the collision data file that belongs to a model. The queries share one pattern: the
 * instance's placement is pushed as the world transform, the geoset functions run on a layer under
 * it, and the transform is popped before the result is handed back. On the file side, loading
 * opens the stream, the Read functions take the bytes of an open file, and the Parse functions
 * walk the chunks in memory and append to the caller's arrays.
 */
#include "Engine/Model/ModelCollision.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/ModelFile.h"
#include "Engine/Model/ModelInt.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Queries start this far above the point (z points down).
constexpr float QUERY_LIFT = 12000.0f;
// Vertices of a gathered geoset are numbered in 16 bits.
constexpr uint32_t GATHER_MAX_VERTICES = 65535;

// Copies the bytes instead of casting the pointer, so a field may lie at any alignment. The value
// is taken in the machine's own byte order.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The instance's placement on transform stack 2: x to the right, y forward, z against up.
void PushWorld(const CModel* m) {
    // The third axis is the negated up vector and the right axis is forward crossed with it.
    // Forward (0,1,0) with up (0,0,-1) gives (0,0,1) and right (1,0,0), which is an unrotated
    // instance.
    const Vec3 f = m->m_forward, d{-m->m_up.x, -m->m_up.y, -m->m_up.z};
    const Vec3 r{f.y * d.z - f.z * d.y, f.z * d.x - f.x * d.z, f.x * d.y - f.y * d.x};
    const float s = m->m_scale;
    // Each row takes one component of the three axes, so the scaled axes stand in the columns and
    // the position in the fourth.
    const float row0[4] = {r.x * s, f.x * s, d.x * s, m->m_position.x};
    const float row1[4] = {r.y * s, f.y * s, d.y * s, m->m_position.y};
    const float row2[4] = {r.z * s, f.z * s, d.z * s, m->m_position.z};
    GrMatrix world;
    GrMatrixFromRows(&world, row0, row1, row2);
    // The push keeps the caller's world matrix, which PopWorld brings back; a path that leaves
    // without the pop would shift later transforms.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoad(GR_TRANSFORM_WORLD, &world);
}

void PopWorld() {
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Reads a whole file and hands the bytes of a type-2 container to parse.
template <class F>
void WithCollisionData(HFile file, F parse) {
    // A null handle never reaches parse, so callers must set their defaults themselves. The handle
    // is not closed here.
    if (!file)
        return;
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    if (RiffGetType(bytes, data) == 2)
        parse(bytes, data);
    // The buffer goes away as soon as parse returns, so parse has to copy out what it keeps.
    if (data)
        FileFreeData(file, data);
}

}  // namespace

uint32_t ModelGetCollisionGeoset(HModel model, const Vec3& point, uint32_t layer, float radius,
                                 HGrGeoset* geoset, uint32_t* checksum, uint32_t* changed) {
    CModel* m = ModelFromHandle(model);
    ASSERT(layer);
    ASSERT(geoset);
    ASSERT(checksum);
    ASSERT(changed);
    const CModelGeometry* g = m->m_geom;
    ASSERT(g && layer - 1 < g->m_collision.Count());
    TArray<Vec3> vertices;
    PushWorld(m);
    GrGeosetGatherTriangles(g->m_collision[layer - 1], Vec3{point.x, point.y, point.z - QUERY_LIFT},
                            Vec3{0, 0, 1}, radius, &vertices);
    // The limit is 3 times 21845, so with three vertices to a triangle the cut falls between
    // triangles, and the highest index, 65534, fits 16 bits.
    if (vertices.Count() > GATHER_MAX_VERTICES) {
        LOG_THROTTLED(LOG_ERROR, "Model: collision gather of %u vertices cut to %u", vertices.Count(),
                      GATHER_MAX_VERTICES);
        vertices.SetCount(GATHER_MAX_VERTICES);
    }
    // This needs the instance's matrix still on the stack, hence before PopWorld. It also makes
    // the checksum below cover world positions, so a moved instance can change it.
    if (vertices.Count())
        GrTransformTransformPoints(GR_TRANSFORM_WORLD, false, vertices.Count(),
                                   reinterpret_cast<float(*)[3]>(vertices.Ptr()));
    PopWorld();
    // An empty gather drops the caller's geoset and reports a change, even if there was no geoset
    // before.
    if (!vertices.Count()) {
        if (*geoset)
            HandleClose(reinterpret_cast<HandleRec*>(*geoset));
        *geoset = nullptr;
        *checksum = 0;
        return *changed = 1;
    }
    uint32_t h = vertices.Count();
    for (const Vec3& v : vertices)
        h = (h << 4) ^ std::bit_cast<uint32_t>(v.z) ^ std::bit_cast<uint32_t>(v.y) ^
            std::bit_cast<uint32_t>(v.x);
    // A matching checksum counts only while the caller still holds a geoset; with a null one the
    // mesh is built again.
    if (h == *checksum && *geoset)
        return *changed = 0;
    TArray<uint16_t> indices;
    indices.SetCount(vertices.Count());
    for (uint32_t i = 0; i < indices.Count(); ++i)
        indices[i] = uint16_t(i);
    if (*geoset)
        HandleClose(reinterpret_cast<HandleRec*>(*geoset));
    *geoset =
        GrGeosetCreate(vertices.Count(), GR_FVF_POSITION, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
    *checksum = h;
    return *changed = 1;
}

uint32_t ModelCollisionTestSegment(HModel model, const Vec3& start, const Vec3& end, float radius,
                                   float* distance, uint32_t* layer) {
    CModel* m = ModelFromHandle(model);
    ASSERT(distance);
    ASSERT(layer);
    const CModelGeometry* g = m->m_geom;
    // The layer test works through the caller's pointer, so the starting value is kept to begin
    // each layer from it and to put it back after a miss.
    const float from = *distance;
    uint32_t hit = 0;
    PushWorld(m);
    for (uint32_t i = 0; g && i < g->m_collision.Count(); ++i) {
        *distance = from;
        if (GrGeosetTestSegment(g->m_collision[i], start, end, radius, distance)) {
            // Layers are tried in order and the search stops at the first one hit, even if a later
            // layer has a nearer surface. Numbering from 1 leaves 0 for no hit.
            hit = i + 1;
            break;
        }
    }
    PopWorld();
    if (!hit)
        *distance = from;
    *layer = hit;
    return hit ? 1 : 0;
}

uint32_t ModelCollisionQueryHeight(HModel model, const Vec3& point, uint32_t layer, float radius,
                                   float* height) {
    CModel* m = ModelFromHandle(model);
    ASSERT(height);
    const CModelGeometry* g = m->m_geom;
    // Refused before the matrix is pushed, so there is nothing to pop, and *height stays
    // untouched.
    if (!layer || !g || layer > g->m_collision.Count())
        return 0;
    // The height is the lifted z plus the distance travelled. A point at z 500 starts the query at
    // -11500, and a hit at distance 12100 gives 600, which is 100 below the point.
    const Vec3 origin{point.x, point.y, point.z - QUERY_LIFT};
    float distance = HUGE_VALF;
    PushWorld(m);
    const uint32_t hit =
        radius > 0.0f
            ? GrGeosetTestCylinder(g->m_collision[layer - 1], origin, Vec3{0, 0, 1}, radius, &distance)
            : GrGeosetTestRay(g->m_collision[layer - 1], origin, Vec3{0, 0, 1}, 0.0f, &distance);
    PopWorld();
    if (!hit)
        return 0;
    *height = origin.z + distance;
    return 1;
}

HFile ModelLoadCollision(const char16_t* fileName, uint32_t* error) {
    uint32_t err = 0;
    HFile file = nullptr;
    if (const FileId fileId = ExtractArchiveFileId(fileName)) {
        file = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_COLLISION, FILE_OPEN_READ, &err);
        if (!file) {
            // A missing stream is made again from the packed model file, once.
            if (HFile packed =
                    ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_READ, nullptr)) {
                uint32_t bytes = 0;
                void* data = FileReadAll(packed, &bytes);
                if (data) {
                    MdlBloat(fileId, bytes, data, nullptr);
                    FileFreeData(packed, data);
                }
                HandleClose(packed);
            }
            // This second attempt overwrites err, so the caller sees the error of the reopening
            // and not that of the first miss.
            file = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_COLLISION, FILE_OPEN_READ, &err);
        }
    } else {
        file = FileOpen(fileName, FILE_OPEN_READ, &err);
    }
    if (error)
        *error = file ? 0 : err;
    if (!file) {
        CFileDisplayName display(fileName);
        LogMsgW(LOG_ERROR, u"Model: collision data for model file '%s' could not be opened (%u)",
                display.Str(), err);
    }
    return file;
}

void ModelCollisionParseInfo(uint32_t bytes, const void* data, uint32_t* skeletonClassFlags,
                             uint32_t* geometryClassFlags, TArray<ModelCollisionRecord>* records,
                             TArray<ModelCollisionRecord>* cylinders) {
    // Cleared before the first check, so each early return leaves the class flags at 0.
    if (skeletonClassFlags)
        *skeletonClassFlags = 0;
    if (geometryClassFlags)
        *geometryClassFlags = 0;
    if (RiffGetType(bytes, data) != 2)
        return;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    if (!riff)
        return;
    uint32_t size = 0;
    if (skeletonClassFlags || geometryClassFlags) {
        if (const uint8_t* c =
                static_cast<const uint8_t*>(RiffChunkRead(riff, MODEL_CHUNK_COLLISION_CLASS, &size))) {
            // The geometry word comes first, at offset 4, and the skeleton word at 8, the reverse
            // of the parameter order.
            if (size >= 12 && U32(c) == 1) {
                if (geometryClassFlags)
                    *geometryClassFlags = U32(c + 4);
                if (skeletonClassFlags)
                    *skeletonClassFlags = U32(c + 8);
            }
            RiffChunkRelease(riff, MODEL_CHUNK_COLLISION_CLASS);
        }
    }
    struct Table {
        uint32_t chunk, version;
        bool allowEmpty;
        TArray<ModelCollisionRecord>* out;
    } tables[] = {{MODEL_CHUNK_COLLISION_RECORDS, 2, true, records},
                  {MODEL_CHUNK_COLLISION_CYLINDERS, 1, false, cylinders}};
    for (const Table& t : tables) {
        if (!t.out)
            continue;
        const uint8_t* c = static_cast<const uint8_t*>(RiffChunkRead(riff, t.chunk, &size));
        if (!c)
            continue;
        if (size >= 8 && U32(c) == t.version) {
            const uint32_t n = U32(c + 4);
            // The size is worked out in 64 bits: a count of 0x10000000 times 16 would wrap to 0 in
            // 32 bits and pass. Three records need 8 + 48 = 56 bytes.
            if ((n || t.allowEmpty) && 8 + uint64_t(n) * 16 <= size)
                t.out->Append(reinterpret_cast<const ModelCollisionRecord*>(c + 8), n);
        }
        RiffChunkRelease(riff, t.chunk);
    }
    RiffClose(riff);
}

void ModelCollisionParsePlanes(uint32_t bytes, const void* data, TArray<uint32_t>* flags,
                               TArray<uint32_t>* planeCounts, TArray<ModelCollisionRecord>* planes) {
    ASSERT(flags);
    ASSERT(planeCounts);
    ASSERT(planes);
    if (RiffGetType(bytes, data) != 2)
        return;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    if (!riff)
        return;
    uint32_t size = 0;
    if (const uint8_t* c =
            static_cast<const uint8_t*>(RiffChunkRead(riff, MODEL_CHUNK_COLLISION_PLANES, &size))) {
        static const uint32_t KIND_FLAGS[5] = {12, 13, 14, 4, 8};
        if (size >= 8 && U32(c) == 1) {
            const uint32_t groups = U32(c + 4);
            uint64_t at = 8;
            // A group of an unknown kind or whose planes run past the chunk ends the reading there.
            for (uint32_t i = 0; i < groups && at + 8 <= size; ++i) {
                const uint32_t kind = U32(c + at), n = U32(c + at + 4);
                if (kind > 4 || at + 8 + uint64_t(n) * 16 > size)
                    break;
                // The three arrays run in parallel: entry i of flags and planeCounts describes the
                // next planeCounts[i] records of planes. A group with 6 planes takes 8 + 96 = 104
                // bytes.
                flags->Add(KIND_FLAGS[kind]);
                planeCounts->Add(n);
                planes->Append(reinterpret_cast<const ModelCollisionRecord*>(c + at + 8), n);
                at += 8 + uint64_t(n) * 16;
            }
        }
        RiffChunkRelease(riff, MODEL_CHUNK_COLLISION_PLANES);
    }
    RiffClose(riff);
}

void ModelCollisionReadInfo(HFile file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                            TArray<ModelCollisionRecord>* records, TArray<ModelCollisionRecord>* cylinders) {
    // Cleared here as well, because a null file or another container type means that the parse
    // function is not called.
    if (skeletonClassFlags)
        *skeletonClassFlags = 0;
    if (geometryClassFlags)
        *geometryClassFlags = 0;
    WithCollisionData(file, [&](uint32_t bytes, const void* data) {
        ModelCollisionParseInfo(bytes, data, skeletonClassFlags, geometryClassFlags, records, cylinders);
    });
}

void ModelCollisionReadPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<ModelCollisionRecord>* planes) {
    ASSERT(flags);
    ASSERT(planeCounts);
    ASSERT(planes);
    WithCollisionData(file, [&](uint32_t bytes, const void* data) {
        ModelCollisionParsePlanes(bytes, data, flags, planeCounts, planes);
    });
}
