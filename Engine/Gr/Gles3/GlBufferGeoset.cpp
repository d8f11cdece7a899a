// Geosets in GL buffers: converted and uploaded once and drawn from cache after that, unless the
// mesh needs more bones than a vertex shader holds (skinned on the CPU every frame) or its
// triangles are sorted back to front for the view.
#include "Engine/Gr/Dx9/DxBufferSort.h"
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/GrFvf.h"

#include "Base/Os/Assert.h"

#include <cstring>

#include <vector>

namespace GlBufferGeosetDetail {

// Turns a geoset or dynaset into vertex and index allocations ready to draw, and keeps each id's
// GL vertex array pointing at them. A prepare call makes the id's array current, reuses or makes
// allocations, fills their CPU copy and uploads it. GlBufferBind then points the array at the
// allocations a draw passes; it creates neither the allocator nor the array, so a prepare call for
// that id has to come first. The context holds the shared state: the allocator, one table of
// arrays for geosets and one for dynasets, and bufferActiveArray, which mirrors the array bound in
// GL.
constexpr uint32_t PERF_VERTICES = 14;
constexpr uint32_t PERF_VERTICES_CPU_SKINNED = 15;

// The callback table is untyped, so Proc has to match the real signature of the slot; nothing
// checks it. An empty slot comes back as null, which callers test for the optional callbacks.
template <class Proc>
Proc Core(uint32_t slot) {
    return reinterpret_cast<Proc>(g_glCoreCallbacks[slot]);
}

// The id is the index into the table, which is made on first use and grown to id + 1. With 3
// entries and id 5, entries 3, 4 and 5 are cleared, so a zero array name marks an id that was
// never bound. The reference points into the table: do not hold it across a call that may grow the
// same table.
GlGeosetArray& ArrayOf(GlContext* context, uint32_t geoset, bool dynaset = false) {
    TArray<GlGeosetArray>*& table = dynaset ? context->dynasetArrays : context->geosetArrays;
    if (!table)
        table = new TArray<GlGeosetArray>(8);
    TArray<GlGeosetArray>& arrays = *table;
    if (geoset >= arrays.Count()) {
        const uint32_t old = arrays.Count();
        arrays.SetCount(geoset + 1);
        for (uint32_t i = old; i <= geoset; ++i)
            arrays[i] = GlGeosetArray{};
    }
    return arrays[geoset];
}

// Makes the GL name on first use and skips the bind when the array is current already. That skip
// holds only while bufferActiveArray matches GL, so code that binds a vertex array by another
// route has to update it too.
void BindArray(GlContext* context, GlGeosetArray& array) {
    if (!array.array)
        g_gl.glGenVertexArrays(1, &array.array);
    if (context->bufferActiveArray != array.array) {
        g_gl.glBindVertexArray(array.array);
        context->bufferActiveArray = array.array;
    }
}

// The module's scratch: sorted indices and vertex distances; they only grow.
std::vector<uint16_t> s_sortedIndices;
std::vector<float> s_distances;

}  // namespace GlBufferGeosetDetail

// Takes what the cache still holds, returns at once if that gives both halves, and otherwise asks
// the core for the source mesh and builds just the missing half. When it returns false, out may be
// partly filled and must not be drawn.
bool GlBufferPrepareGeoset(GlContext* context, uint32_t passFlags, const GlGeosetDraw& draw,
                           GlPrepared* out) {
    using namespace GlBufferGeosetDetail;
    if (!context->bufferAllocator)
        context->bufferAllocator = GlBufferAllocatorCreate();
    GlBufferAllocator* allocator = context->bufferAllocator;
    GlGeosetArray& array = ArrayOf(context, draw.geoset);
    // Attribute pointers are recorded in whichever vertex array is current, so this has to come
    // before the attributes are set below.
    BindArray(context, array);
    out->vertex = nullptr;
    out->index = nullptr;
    out->cpuSkinned = false;
    out->fvf = 0;
    out->vertexCount = 0;
    if (GlBufferAlloc* cached = array.cachedVertex) {
        if (!(cached->guardValue == GL_BUFFER_GUARD_VALUE))
            AssertFailed("vbAlloc->guardValue == BUFFER_GUARD_VALUE", __FILE__, __LINE__);
        if (!(cached->fvf != 0))
            AssertFailed("vbAlloc->fvf != 0", __FILE__, __LINE__);
        // The allocation record outlives its buffer: a null buffer means the bytes are gone, so
        // the record is retired and the vertices are converted again below.
        if (cached->buffer) {
            out->vertex = cached;
            out->fvf = array.cachedFvf;
            out->cpuSkinned = array.cachedSkinned;
        } else {
            array.cachedVertex = nullptr;
            GlBufferAllocRetire(allocator, cached);
        }
    }
    const bool sorting = (draw.drawFlags & GL_DRAW_SORT_MASK) != 0;
    if (GlBufferAlloc* cached = array.cachedIndex) {
        if (!(cached->guardValue == GL_BUFFER_GUARD_VALUE))
            AssertFailed("ibAlloc->guardValue == BUFFER_GUARD_VALUE", __FILE__, __LINE__);
        if (!(cached->fvf == 0))
            AssertFailed("ibAlloc->fvf == 0", __FILE__, __LINE__);
        // A sorted order fits one view only, so a sorted draw drops the cached indices as well.
        // That leaves out->index null, which keeps the early return from being taken and satisfies
        // the assert after the sort.
        if (cached->buffer && !sorting) {
            out->index = cached;
            out->vertexCount = array.cachedVertexCount;
        } else {
            array.cachedIndex = nullptr;
            GlBufferAllocRetire(allocator, cached);
        }
    }
    // Shared by both successful exits, hence the constant true. It reads out when called, so
    // cpuSkinned and vertexCount must be final by then.
    auto count = [out] {
        if (auto perf = Core<decltype(&GrPerfAddCounter)>(GR_CORE_PERF_ADD_COUNTER))
            perf(out->cpuSkinned ? PERF_VERTICES_CPU_SKINNED : PERF_VERTICES, out->vertexCount);
        return true;
    };
    if (out->vertex && out->index)
        return count();

    uint32_t indexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t vertexCount = 0;
    Core<decltype(&IGrGeosetGetIndices)>(GR_CORE_GEOSET_GET_INDICES)(draw.geoset, &indexCount, &indices,
                                                                     &vertexCount);
    out->vertexCount = vertexCount;
    auto setBit = Core<decltype(&IGrIdSetBit)>(GR_CORE_ID_SET_BIT);
    bool mark = false;
    uint32_t sourceCount = 0;
    const void* vertices = nullptr;
    uint32_t sourceFvf = 0;
    // Sorting measures distances from the source positions, so the core's vertices are needed even
    // when the converted ones come from the cache.
    if (!out->vertex || sorting)
        Core<decltype(&IGrGeosetGetVertices)>(GR_CORE_GEOSET_GET_VERTICES)(draw.geoset, &sourceCount,
                                                                           &vertices, &sourceFvf);
    if (!out->vertex) {
        bool cpuSkinned = false;
        // The highest group used decides who skins: with maxBones at 60, a mesh whose highest
        // group is 59 stays with the vertex shader, and one that reaches 60 is skinned here.
        const uint32_t fvf =
            GlBufferGeosetFormat(sourceFvf, passFlags, DxBufferHighestGroup(vertices, sourceFvf, sourceCount),
                                 context->maxBones, &cpuSkinned);
        const GrMatrix* matrices = nullptr;
        // Groups in the source but not in the target mean the conversion itself must apply the
        // bones. In the other cases matrices stays null.
        if ((sourceFvf & GR_FVF_GROUP) && !(fvf & GR_FVF_GROUP)) {
            ASSERT(cpuSkinned);
            if (auto get = Core<void (*)(uint32_t, uint32_t, const GrMatrix**)>(GR_CORE_MODEL_GET_MATRICES))
                get(draw.model, draw.submodel, &matrices);
        }
        // CPU-skinned vertices hold this frame's pose, so cpuSkinned doubles as the one-frame
        // flag.
        GlBufferAlloc* alloc =
            GlBufferAllocAlloc(context, allocator, true, GrFvfGetVertexSize(fvf), sourceCount, cpuSkinned);
        if (!alloc)
            return false;
        // GlBufferBind reads the format from the record when it points an array at it, and a zero
        // here would trip the check on cached vertices.
        alloc->fvf = fvf;
        // A new record may sit where a freed one was: what the array had bound is forgotten.
        array.vertex = alloc;
        // Attribute pointers capture the buffer bound to GL_ARRAY_BUFFER at the moment they are
        // set, so the bind has to come first.
        g_gl.glBindBuffer(GL_ARRAY_BUFFER, alloc->buffer->name);
        GlFvfBindAttributes(context, fvf, alloc->offset);
        GrFvfConvert(GlBufferAllocWrite(allocator, alloc), fvf, vertices, sourceFvf, sourceCount, matrices);
        GlBufferAllocUpload(alloc);
        // Only vertices that do not depend on the pose may be cached; later frames then draw them
        // without asking the core.
        if (!cpuSkinned) {
            array.cachedVertex = alloc;
            array.cachedFvf = fvf;
            array.cachedSkinned = false;
            mark = true;
        } else {
            ASSERT(!array.cachedVertex);
        }
        out->vertex = alloc;
        out->fvf = fvf;
        out->cpuSkinned = cpuSkinned;
    }
    if (!out->index) {
        const uint16_t* source = indices;
        if (sorting) {
            // The sort works in place, so it gets a copy and the core's own indices stay
            // untouched.
            s_sortedIndices.assign(indices, indices + indexCount);
            if (s_distances.size() < sourceCount)
                s_distances.resize(sourceCount);
            // Without planes or vertices the copy keeps its source order, but it still goes into a
            // one-frame allocation.
            if (draw.planes && sourceCount) {
                GrFvfComputeDistances(s_distances.data(), vertices, sourceFvf, sourceCount, draw.planes);
                DxBufferSortTriangles(s_sortedIndices.data(), indexCount, s_distances.data(), draw.drawFlags);
            }
            source = s_sortedIndices.data();
        }
        // Indices are 16-bit, hence the stride of 2: 300 indices take 600 bytes. Sorted ones last
        // one frame.
        GlBufferAlloc* alloc = GlBufferAllocAlloc(context, allocator, false, 2, indexCount, sorting);
        if (!alloc)
            return false;
        array.index = alloc;
        std::memcpy(GlBufferAllocWrite(allocator, alloc), source, size_t(indexCount) * 2);
        GlBufferAllocUpload(alloc);
        if (!sorting) {
            array.cachedIndex = alloc;
            array.cachedVertexCount = vertexCount;
            mark = true;
        } else {
            ASSERT(!array.cachedIndex);
        }
        out->index = alloc;
    }
    // The core is told only when something new was cached. DDI_ID_GEOSET is also the type under
    // which a destroy record reaches GlBufferDestroyGeoset.
    if (mark && setBit)
        setBit(context->deviceId, DDI_ID_GEOSET, draw.geoset);
    return count();
}

// Nothing is cached here, so the core is not told of any stored copy. Every false return leaves
// out cleared, because it is filled only at the end.
bool GlBufferPrepareDynaset(GlContext* context, const GlGeosetDraw& draw, uint32_t frustum, GlPrepared* out) {
    using namespace GlBufferGeosetDetail;
    *out = {};
    if (!context->bufferAllocator)
        context->bufferAllocator = GlBufferAllocatorCreate();
    GlBufferAllocator* allocator = context->bufferAllocator;
    GlGeosetArray& array = ArrayOf(context, draw.geoset, true);
    BindArray(context, array);
    const uint32_t fvf = Core<decltype(&IGrDynasetGetFvf)>(GR_CORE_DYNASET_GET_FVF)(draw.geoset);
    if (!fvf)
        AssertFailed("fvf", __FILE__, __LINE__);
    const uint32_t vertexCount =
        Core<decltype(&IGrDynasetGetVertexCount)>(GR_CORE_DYNASET_GET_VERTEX_COUNT)(draw.geoset);
    const uint32_t indexCount =
        Core<decltype(&IGrDynasetGetIndexCount)>(GR_CORE_DYNASET_GET_INDEX_COUNT)(draw.geoset);
    // Nothing to draw this frame; an allocation of no bytes would only make an empty buffer.
    if (!vertexCount)
        return false;
    GlBufferAlloc* vertex =
        GlBufferAllocAlloc(context, allocator, true, GrFvfGetVertexSize(fvf), vertexCount, true);
    if (!vertex)
        return false;
    vertex->fvf = fvf;
    g_gl.glBindBuffer(GL_ARRAY_BUFFER, vertex->buffer->name);
    GlFvfBindAttributes(context, fvf, vertex->offset);
    array.vertex = vertex;
    const GrMatrix* matrices = nullptr;
    if (auto get = Core<void (*)(uint32_t, uint32_t, const GrMatrix**)>(GR_CORE_MODEL_GET_MATRICES))
        get(draw.model, draw.submodel, &matrices);
    GlBufferAlloc* index = nullptr;
    if (indexCount) {
        index = GlBufferAllocAlloc(context, allocator, false, 2, indexCount, true);
        if (!index)
            return false;  // the vertices are one-frame: the end of the frame takes them back
        array.index = index;
    }
    uint32_t transformed = 0;
    // The core writes vertices and indices in one call, straight into the CPU copies, so both
    // allocations must exist before it and both uploads must follow it.
    Core<decltype(&IGrDynasetOutputVertices)>(GR_CORE_DYNASET_OUTPUT_VERTICES)(
        vertexCount, GlBufferAllocWrite(allocator, vertex), fvf, indexCount,
        index ? reinterpret_cast<uint16_t*>(GlBufferAllocWrite(allocator, index)) : nullptr, draw.geoset,
        frustum, matrices, &transformed, 0);
    if (index)
        GlBufferAllocUpload(index);
    GlBufferAllocUpload(vertex);
    out->vertex = vertex;
    out->index = index;
    out->fvf = fvf;
    out->vertexCount = vertexCount;
    // The core reports whether it has already placed the vertices; if so, the draw must not apply
    // the bones again.
    out->cpuSkinned = transformed != 0;
    return true;
}

// Changes GL state only where the array's remembered allocations differ from those passed. A null
// index leaves the element buffer of the array as it was.
void GlBufferBind(GlContext* context, bool dynaset, uint32_t id, GlBufferAlloc* vertex,
                  GlBufferAlloc* index) {
    using namespace GlBufferGeosetDetail;
    if (!context->bufferAllocator)
        AssertFailed("context->bufferAllocator", __FILE__, __LINE__);
    TArray<GlGeosetArray>* table = dynaset ? context->dynasetArrays : context->geosetArrays;
    ASSERT(table && id < table->Count());
    GlGeosetArray& array = (*table)[id];
    if (!array.array)
        AssertFailed("array->array", __FILE__, __LINE__);
    if (!(vertex->guardValue == GL_BUFFER_GUARD_VALUE))
        AssertFailed("vertexAlloc->guardValue == BUFFER_GUARD_VALUE", __FILE__, __LINE__);
    GlBufferAllocTouch(context->bufferAllocator, vertex);
    if (index) {
        if (!(index->guardValue == GL_BUFFER_GUARD_VALUE))
            AssertFailed("indexAlloc->guardValue == BUFFER_GUARD_VALUE", __FILE__, __LINE__);
        GlBufferAllocTouch(context->bufferAllocator, index);
    }
    // The element buffer binding belongs to the vertex array, so the right array must be current
    // before an index buffer is bound.
    BindArray(context, array);
    // Records are compared, not buffers: two allocations in one shared buffer have different
    // offsets and need their attributes set again.
    if (array.vertex != vertex) {
        g_gl.glBindBuffer(GL_ARRAY_BUFFER, vertex->buffer->name);
        GlFvfBindAttributes(context, vertex->fvf, vertex->offset);
        array.vertex = vertex;
    }
    if (index && array.index != index) {
        g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index->buffer->name);
        array.index = index;
    }
}

// Retiring only queues the allocations, so draws already made this frame keep their bytes. The GL
// array and its table entry stay for the next use of the id.
void GlBufferDestroyGeoset(GlContext* context, uint32_t geoset) {
    if (!context->geosetArrays || geoset >= context->geosetArrays->Count() || !context->bufferAllocator)
        return;
    GlGeosetArray& array = (*context->geosetArrays)[geoset];
    if (array.cachedIndex)
        GlBufferAllocRetire(context->bufferAllocator, array.cachedIndex);
    if (array.cachedVertex)
        GlBufferAllocRetire(context->bufferAllocator, array.cachedVertex);
    array.cachedIndex = nullptr;
    array.cachedVertex = nullptr;
}

// Must run outside a draw batch. Once the allocator is gone, the allocation pointers in the tables
// are dead, so the loop reads nothing but the array names.
void GlBufferDestroyAll(GlContext* context) {
    if (context->drawInBatch)
        AssertFailed("!context->drawInBatch", __FILE__, __LINE__);
    GlBufferAllocatorDestroy(context->bufferAllocator);
    context->bufferAllocator = nullptr;
    for (TArray<GlGeosetArray>** table : {&context->geosetArrays, &context->dynasetArrays}) {
        if (!*table)
            continue;
        for (uint32_t i = 0; i < (*table)->Count(); ++i)
            if (GLuint name = (**table)[i].array)
                g_gl.glDeleteVertexArrays(1, &name);
        delete *table;
        *table = nullptr;
    }
    // GL falls back to array 0 when the bound one is deleted, and may hand out the same name
    // again; a stale value would make BindArray skip a bind it needs.
    context->bufferActiveArray = 0;
}

void GlBufferReleaseScratch() {
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint16_t>().swap(GlBufferGeosetDetail::s_sortedIndices);
    std::vector<float>().swap(GlBufferGeosetDetail::s_distances);
}
