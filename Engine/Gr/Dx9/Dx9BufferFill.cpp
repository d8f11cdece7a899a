// The buffers of draw items: a dynaset's geometry written every frame into dynamic allocations, a
// geoset's kept on the device from frame to frame in two caches by geoset id (refilled when its
// buffer was compacted or freed), transparent geosets' triangles sorted by depth, and the binds
// of index and vertex buffers that skip what is already bound.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/DxBufferSort.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrFvf.h"

#include <cstring>

namespace Dx9BufferFillDetail {

// Any of bits 17 to 19 in an item's material flags makes its triangles sorted by depth.
constexpr uint32_t SORT_BITS = 0xE0000;

// Scratch arrays reused between calls (single calling thread).
std::vector<float>& Distances() {
    static std::vector<float> s_distances;
    return s_distances;
}
std::vector<uint16_t>& SortedIndices() {
    static std::vector<uint16_t> s_indices;
    return s_indices;
}

// Null when the core has not registered the callback or supplies no matrices.
const GrMatrix* ItemMatrices(const uint8_t* item) {
    const GrMatrix* matrices = nullptr;
    if (auto get = Dx9Callback<decltype(&IGrModelGetMatrices)>(GR_CORE_MODEL_GET_MATRICES))
        get(DdiReadWord(item, DDI_DRAW_MODEL_OFFSET), DdiReadWord(item, DDI_DRAW_SUBMODEL_OFFSET), &matrices);
    return matrices;
}

// Clearing the caller's pointer matters as much as retiring: the allocation is deleted at the end
// of the frame, and a cache entry must not lead to it after that.
void Retire(Dx9Context* c, DxBufferAlloc** alloc) {
    if (*alloc)
        DxBufferAllocRetire(c->bufferAllocator, *alloc);
    *alloc = nullptr;
}

// Fills an allocation from bytes; false (and the allocation released) when it cannot be locked.
bool Fill(Dx9Context* c, DxBufferAlloc* alloc, const void* bytes) {
    void* data = DxBufferLock(c->bufferAllocator, c, alloc);
    if (!data) {
        DxBufferAllocRetire(c->bufferAllocator, alloc);
        return false;
    }
    std::memcpy(data, bytes, alloc->used);
    DxBufferUnlock(alloc);
    return true;
}

}  // namespace Dx9BufferFillDetail

bool DxBufferFillDynaset(Dx9Context* c, const uint8_t* item, DxItemBuffers* out) {
    using namespace Dx9BufferFillDetail;
    *out = {};
    const uint32_t id = DdiReadWord(item, DDI_DRAW_GEOMETRY_OFFSET);
    auto getFvf = Dx9Callback<decltype(&IGrDynasetGetFvf)>(GR_CORE_DYNASET_GET_FVF);
    auto getIndexCount = Dx9Callback<decltype(&IGrDynasetGetIndexCount)>(GR_CORE_DYNASET_GET_INDEX_COUNT);
    auto getVertexCount = Dx9Callback<decltype(&IGrDynasetGetVertexCount)>(GR_CORE_DYNASET_GET_VERTEX_COUNT);
    auto output = Dx9Callback<decltype(&IGrDynasetOutputVertices)>(GR_CORE_DYNASET_OUTPUT_VERTICES);
    ASSERT(getFvf && getIndexCount && getVertexCount && output);
    const uint32_t fvf = getFvf(id);
    const uint32_t vertexCount = getVertexCount(id);
    const uint32_t word = DxFvfFromGrFvf(fvf);
    // An empty dynaset leaves before anything is allocated, with the output already cleared.
    if (!vertexCount)
        return false;
    DxBufferAllocator* al = DxBufferGetAllocator(c);
    DxBufferAlloc* vertices = DxBufferAllocate(al, c, true, GrFvfGetVertexSize(fvf), vertexCount, true);
    if (!vertices)
        return false;
    vertices->fvf = word;
    void* vertexData = DxBufferLock(al, c, vertices);
    if (!vertexData)
        return false;  // dynamic: released at the end of the frame anyway
    const GrMatrix* matrices = ItemMatrices(item);
    const uint32_t indexCount = getIndexCount(id);
    DxBufferAlloc* indices = nullptr;
    void* indexData = nullptr;
    // Without indices the callback gets a null index pointer and the result carries no index
    // allocation.
    if (indexCount) {
        indices = DxBufferAllocate(al, c, false, 2, indexCount, true);
        indexData = indices ? DxBufferLock(al, c, indices) : nullptr;
        if (!indexData) {
            // The vertex buffer is still locked here and must not stay so; its allocation is
            // dynamic and goes at the end of the frame.
            DxBufferUnlock(vertices);
            return false;
        }
    }
    uint32_t transformed = 0;
    // Vertices and indices are written in one call, so both buffers stay locked until it returns.
    output(vertexCount, vertexData, fvf, indexCount, static_cast<uint16_t*>(indexData), id,
           DdiReadWord(item, DDI_DRAW_FRUSTUM_OFFSET), matrices, &transformed, 0);
    DxBufferUnlock(vertices);
    if (indices)
        DxBufferUnlock(indices);
    *out = {vertices, indices, word, vertexCount, transformed != 0};
    return true;
}

bool DxBufferFillGeoset(Dx9Context* c, uint32_t shaderFlags, const uint8_t* item, DxItemBuffers* out) {
    using namespace Dx9BufferFillDetail;
    *out = {};
    const uint32_t id = DdiReadWord(item, DDI_DRAW_GEOMETRY_OFFSET);
    const uint32_t sortBits = DdiReadWord(item, DDI_DRAW_MATERIAL_FLAGS_OFFSET) & SORT_BITS;
    DxBufferAllocator* al = DxBufferGetAllocator(c);
    // Both caches are indexed by geoset id and grow together, so the size of one speaks for the
    // other. The references below must be taken after the resize, which can move the entries.
    if (al->geosetIb.size() <= id) {
        al->geosetIb.resize(size_t(id) + 1, DxGeosetIndexEntry{});
        al->geosetVb.resize(size_t(id) + 1, DxGeosetVertexEntry{});
    }
    DxGeosetVertexEntry& geosetVb = al->geosetVb[id];
    DxGeosetIndexEntry& geosetIb = al->geosetIb[id];
    bool fillVertices = true;
    if (DxBufferAlloc* vbAlloc = geosetVb.vertex) {
        ASSERT(vbAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(vbAlloc->fvf != 0);
        // The allocation can outlive its contents: a null buffer means the memory was freed or
        // compacted, so the entry is retired and the vertices are filled again.
        if (vbAlloc->buffer)
            fillVertices = false;
        else
            Retire(c, &geosetVb.vertex);
    }
    bool fillIndices = true;
    if (DxBufferAlloc* ibAlloc = geosetIb.index) {
        ASSERT(ibAlloc->guardValue == BUFFER_GUARD_VALUE);
        ASSERT(ibAlloc->fvf == 0);
        // A sorted draw cannot use cached indices, since their order depends on the view. It
        // retires even a valid entry, and the next unsorted draw fills the cache again.
        if (ibAlloc->buffer && !sortBits)
            fillIndices = false;
        else
            Retire(c, &geosetIb.index);
    }

    // Starts from what the caches hold; the fills below replace only the parts they renew.
    DxItemBuffers result{geosetVb.vertex, geosetIb.index, geosetVb.format, geosetIb.vertexCount,
                         geosetVb.worldSpace};
    if (fillVertices || fillIndices) {
        auto getIndices = Dx9Callback<decltype(&IGrGeosetGetIndices)>(GR_CORE_GEOSET_GET_INDICES);
        auto getVertices = Dx9Callback<decltype(&IGrGeosetGetVertices)>(GR_CORE_GEOSET_GET_VERTICES);
        ASSERT(getIndices && getVertices);
        uint32_t indexCount = 0;
        const uint16_t* indices = nullptr;
        // The vertex count given with the indices goes into the result and is cached beside the
        // index allocation, so an unsorted draw with both buffers cached needs no call to the
        // core.
        getIndices(id, &indexCount, &indices, &result.vertexCount);
        uint32_t vertexCount = 0;
        const void* vertices = nullptr;
        uint32_t sourceFvf = 0;
        getVertices(id, &vertexCount, &vertices, &sourceFvf);
        if (!vertexCount)
            return false;

        if (fillVertices) {
            bool softwareSkin = false;
            const uint32_t destFvf =
                DxBufferGeosetFormat(c, sourceFvf, shaderFlags,
                                     DxBufferHighestGroup(vertices, sourceFvf, vertexCount), &softwareSkin);
            // Software-skinned vertices hold the pose of this one item, so they go into a dynamic
            // allocation and never enter the cache. Each such draw converts them anew.
            const GrMatrix* matrices = softwareSkin ? ItemMatrices(item) : nullptr;
            const bool dynamicVertices = matrices != nullptr;
            if (softwareSkin)
                ASSERT(dynamicVertices);
            DxBufferAlloc* a =
                DxBufferAllocate(al, c, true, GrFvfGetVertexSize(destFvf), vertexCount, softwareSkin);
            if (!a)
                return false;
            a->fvf = DxFvfFromGrFvf(destFvf);
            void* data = DxBufferLock(al, c, a);
            if (!data) {
                // A dynamic allocation is already pending; a static one would otherwise stay until
                // the allocator is destroyed.
                if (!softwareSkin)
                    DxBufferAllocRetire(al, a);
                return false;
            }
            GrFvfConvert(data, destFvf, vertices, sourceFvf, vertexCount, matrices);
            DxBufferUnlock(a);
            result.vertex = a;
            result.format = a->fvf;
            // True when the source has matrix groups and the destination format has dropped them.
            result.worldSpace = (sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP);
            if (!softwareSkin) {
                ASSERT(!geosetVb.vertex);
                geosetVb = {a, a->fvf, result.worldSpace};
            }
        }

        if (fillIndices && indexCount) {
            const uint16_t* source = indices;
            // Fewer than six indices make at most one triangle, so there is nothing to order.
            if (sortBits && indexCount >= 6) {
                std::vector<uint16_t>& sorted = SortedIndices();
                // Sorting works on a copy because the core's index array is read-only here and
                // serves later draws in its own order.
                sorted.assign(indices, indices + indexCount);
                std::vector<float>& distances = Distances();
                distances.resize(vertexCount);
                const float(*planes)[4] = nullptr;
                if (auto get =
                        Dx9Callback<decltype(&IGrFrustumGetDepthPlanes)>(GR_CORE_FRUSTUM_GET_DEPTH_PLANES))
                    get(DdiReadWord(item, DDI_DRAW_FRUSTUM_OFFSET), DdiReadWord(item, DDI_DRAW_MODEL_OFFSET),
                        DdiReadWord(item, DDI_DRAW_SUBMODEL_OFFSET), &planes);
                // Without depth planes the copy is uploaded in the geoset's own order.
                if (planes) {
                    GrFvfComputeDistances(distances.data(), vertices, sourceFvf, vertexCount, planes);
                    DxBufferSortTriangles(sorted.data(), indexCount, distances.data(), sortBits);
                }
                source = sorted.data();
            }
            // Sorted indices are good for this draw alone, so their allocation is dynamic and goes
            // at the end of the frame; unsorted ones are static and enter the cache below.
            DxBufferAlloc* a = DxBufferAllocate(al, c, false, 2, indexCount, sortBits != 0);
            if (!a || !Fill(c, a, source))
                return false;
            result.index = a;
            if (!sortBits) {
                ASSERT(!geosetIb.index);
                geosetIb = {a, result.vertexCount};
                ASSERT(geosetIb.index->fvf == 0);
            }
        } else if (fillIndices) {
            result.index = nullptr;
        }
        // Used bytes over stride is the vertex count: 3200 bytes at stride 32 add 100. A draw
        // served wholly from the caches adds nothing.
        GrPerfAddCounter(result.worldSpace ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                           : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                         result.vertex->used / result.vertex->stride);
    }
    // Whenever the back end keeps anything of the geoset, the core must tell it of the geoset's
    // change or death: a geoset drawn only sorted keeps its vertices all the same.
    if (geosetVb.vertex || geosetIb.index) {
        if (auto mark = Dx9Callback<decltype(&IGrIdSetBit)>(GR_CORE_ID_SET_BIT))
            mark(c->index, DDI_ID_GEOSET, id);
    }
    *out = result;
    return true;
}

// Swapping with an empty temporary gives the memory back, whereas clear would keep the capacity.
// The next sorted draw grows the arrays again.
void DxBufferFillReleaseArrays() {
    std::vector<float>().swap(Dx9BufferFillDetail::Distances());
    std::vector<uint16_t>().swap(Dx9BufferFillDetail::SortedIndices());
}

// Forgets both cache entries of a geoset. The allocations are only retired, so draws already made
// this frame keep their buffers, and an id beyond the arrays was never cached.
void DxBufferReleaseGeoset(Dx9Context* c, uint32_t id) {
    using namespace Dx9BufferFillDetail;
    DxBufferAllocator* al = c->bufferAllocator;
    if (!al || id >= al->geosetIb.size())
        return;
    Retire(c, &al->geosetVb[id].vertex);
    Retire(c, &al->geosetIb[id].index);
}

void DxBufferSetIndices(Dx9Context* context, DxBufferAlloc* indexAlloc) {
    ASSERT(indexAlloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->bufferAllocator);
    DxBuffer* indexBuffer = indexAlloc->buffer;
    ASSERT(indexBuffer);
    ASSERT(indexBuffer->index);
    // Touched even when the bind below is skipped; otherwise a buffer that stays bound for long
    // would count as idle and be freed.
    DxBufferTouch(context->bufferAllocator, indexAlloc);
    // The comparison is on the device object, not the allocation: two allocations in one shared
    // buffer need a single bind and differ only in the range DxBufferGetRange reports.
    if (context->draw.indexBuffer != indexBuffer->index) {
        DxCheckResult(context->device->SetIndices(indexBuffer->index));
        context->draw.indexBuffer = indexBuffer->index;
    }
}

void DxBufferSetStream(Dx9Context* context, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT(context->bufferAllocator);
    DxBuffer* vertexBuffer = alloc->buffer;
    ASSERT(vertexBuffer);
    ASSERT(vertexBuffer->vertex);
    // Vertex allocations carry a non-zero format and index allocations keep 0, so this also
    // catches an index allocation passed by mistake.
    ASSERT(alloc->fvf);
    DxBufferTouch(context->bufferAllocator, alloc);
    // The stride counts as part of the binding, because allocations of different vertex sizes
    // share a buffer: going from stride 32 to 24 in the same buffer needs a new call. The stream
    // offset stays 0, as the allocation's position is expressed as a first vertex.
    if (context->draw.vertexBuffer != vertexBuffer->vertex || context->draw.stride != alloc->stride) {
        DxCheckResult(context->device->SetStreamSource(0, vertexBuffer->vertex, 0, alloc->stride));
        context->draw.vertexBuffer = vertexBuffer->vertex;
        context->draw.stride = alloc->stride;
    }
}
