/*
 * Executes command streams for the Direct3D 9 back end and owns the table of contexts.
 * Dx9BindBackEnd registers Dx9DdiExecute, which makes room for the index, walks the records and
 * passes each to Dx9DdiProcessCommand; that one creates or destroys contexts itself and forwards
 * the rest to the device, frame, batch, texture, shader and overlay code. The table belongs to one
 * thread at a time, claimed by the first call and given up when Trim finds no context left.
 */
#include "Engine/Gr/Dx9/Dx9Batch.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"

#include <cstring>

namespace Dx9DdiDetail {

Dx9Context** s_contexts = nullptr;
// One past the highest slot in use, while s_alloc is the number of slots allocated. Slots below
// s_count may be null.
uint32_t s_count = 0;
uint32_t s_alloc = 0;
// Zero means that no thread has claimed the table.
uint32_t s_threadId = 0;

void Grow(uint32_t count) {
    if (count > s_alloc) {
        // Rounds up to a multiple of 64: 1 gives 64, 64 stays 64 and 65 gives 128.
        const uint32_t alloc = (count + 63) & ~63u;
        s_contexts = static_cast<Dx9Context**>(
            MemRealloc(s_contexts, alloc * sizeof(Dx9Context*), MEM_FLAG_ZERO, __FILE__, __LINE__));
        for (uint32_t i = s_alloc; i < alloc; ++i)
            s_contexts[i] = nullptr;
        s_alloc = alloc;
    }
    if (count > s_count)
        s_count = count;
}

// Drops empty slots from the end; with no context left another thread may become the caller.
void Trim() {
    while (s_count && !s_contexts[s_count - 1])
        --s_count;
    if (!s_count) {
        MemFree(s_contexts);
        s_contexts = nullptr;
        s_alloc = 0;
        s_threadId = 0;
    }
}

uint32_t CreateContext(uint32_t index, const DdiRecord& record) {
    const GrCoreProc* callbacks = DdiResolve<const GrCoreProc>(record.data, 12);
    // One callback table serves every context, so each creation replaces the callbacks for the
    // contexts that exist already.
    std::memcpy(g_dx9Callbacks, callbacks, sizeof(g_dx9Callbacks));
    ASSERT(!s_contexts[index]);
    auto* context = static_cast<Dx9Context*>(MemAlloc(sizeof(Dx9Context), MEM_FLAG_ZERO, __FILE__, __LINE__));
    // The slot is filled before Dx9ContextCreate runs, so a creation that fails still leaves a
    // context there for a later destroy record to free.
    s_contexts[index] = context;
    context->index = index;
    context->lights = new Dx9Light[DX_LIGHT_SLOTS]();
    return Dx9ContextCreate(context, record.Word(8));
}

uint32_t DestroyContext(uint32_t index, Dx9Context* context) {
    // Runs while the slot still points to the context, so Dx9GetContext keeps finding it during
    // the teardown. The slot has to be null before Trim, or Trim would keep it.
    const uint32_t result = Dx9ContextDestroy(context);
    delete[] context->lights;
    MemFree(context);
    s_contexts[index] = nullptr;
    Trim();
    return result;
}

uint32_t DestroyObject(Dx9Context* context, const DdiRecord& record) {
    const uint32_t type = record.Word(8);
    switch (type) {
        case DDI_ID_MATERIAL_SHADER:
            Dx9ShaderDestroy(context, record.Word(12));
            return DDI_OK;
        case DDI_ID_GEOSET:
            DxBufferReleaseGeoset(context, record.Word(12));
            return DDI_OK;
        case DDI_ID_TEXTURE: {
            // The texture drawn into cannot go: the core switches back to the back buffer first.
            const uint32_t textureId = record.Word(12);
            ASSERT(textureId != IDxDeviceGetRenderTarget(context));
            DxTextureDestroy(context, textureId);
            return DDI_OK;
        }
        case DDI_ID_PERF_GRAPH:
            // The overlay let go of the graph before.
            return DDI_OK;
        default:
            AssertFailed("No valid case for switch variable 'cmd.type'", __FILE__, __LINE__);
    }
}

// Sorts the records in two steps. Creation, queries and mode enumeration need no context and are
// handled first; what follows the assertion may rely on one.
uint32_t Dx9DdiProcessCommand(uint32_t index, Dx9Context* context, const DdiRecord& record) {
    switch (record.type) {
        case DDI_CMD_CREATE_CONTEXT:
            return CreateContext(index, record);
        case DDI_CMD_QUERY: {
            // Dx9DdiExecute made a slot for this index even though a query creates no context.
            // Trim drops it again, and with it the claim on the thread if nothing else is left.
            const uint32_t result = Dx9Query(record);
            Trim();
            return result;
        }
        case DDI_CMD_ENUM_MODE: {
            const uint32_t result = Dx9EnumMode(record);
            Trim();
            return result;
        }
        default:
            break;
    }
    // Every other record comes only for a context the core created.
    ASSERT(context);
    switch (record.type) {
        case DDI_CMD_DESTROY_CONTEXT:
            return DestroyContext(index, context);
        case DDI_CMD_CLEAR:
        case DDI_CMD_END_FRAME:
            ASSERT(context->device);
            return Dx9DeviceRecord(context, record);
        case DDI_CMD_DEBUG_OVERLAY:
        case DDI_CMD_PERF_GRAPH:
            return Dx9OverlayRecord(context, record);
        case DDI_CMD_SET_CLIP_PLANES:
        case DDI_CMD_SET_FOG:
        case DDI_CMD_SET_HAZE:
        case DDI_CMD_SET_VIEWPORT:
            return Dx9FrameRecord(context, record);
        case DDI_CMD_SET_LIGHT:
            return Dx9BatchSetLight(context, record);
        case DDI_CMD_LOAD_TEXTURES:
            return DxTextureMarkUsedRecord(context, record);
        case DDI_CMD_TEXTURE_CHANGED:
            // While the device is lost the texture is made again at its next use.
            if (context->devLost)
                DxTextureDestroy(context, record.Word(8));
            else if (context->device)
                DxTextureUpdateRect(context, record.Word(8), record.Word(12), record.Word(16),
                                    record.Word(20), record.Word(24));
            return DDI_OK;
        case DDI_CMD_SET_RENDER_TARGET:
        case DDI_CMD_COPY_BACK_BUFFER:
            return Dx9FrameRecord(context, record);
        case DDI_CMD_DRAW_BATCH:
            return Dx9BatchDraw(context, record);
        case DDI_CMD_BATCH_TEXTURE_SET:
        case DDI_CMD_BATCH_DRAW_DYNASET:
        case DDI_CMD_BATCH_DRAW_GEOSET:
            AssertFailed("Encountered draw command outside of draw batch", __FILE__, __LINE__);
        case DDI_CMD_DESTROY_OBJECT:
            // The overlay must drop the graph first, because DestroyObject does nothing for this
            // type but report success.
            if (record.Word(8) == DDI_ID_PERF_GRAPH)
                Dx9OverlayDestroyGraph(context, record.Word(12));
            return DestroyObject(context, record);
        case DDI_CMD_VALIDATE_MATERIAL:
            if (!context->device)
                return DDI_ERR_NO_DEVICE;
            if (context->devLost)
                return DDI_ERR_DEVICE_LOST;
            return Dx9ShaderValidate(context, record.Word(8));
        default:
            return Dx9DeviceRecord(context, record);
    }
}

}  // namespace Dx9DdiDetail

uint32_t Dx9DdiExecute(uint32_t index, uint32_t bytes, const void* stream) {
    using namespace Dx9DdiDetail;
    // The first call claims the table for its thread. Later calls must come from the same one
    // until Trim resets the id.
    const uint32_t threadId = ThreadGetCurrentId();
    if (!s_threadId)
        s_threadId = threadId;
    else
        ASSERT(s_threadId == threadId);
    Grow(index + 1);
    // The value returned here is handed back after the walk, so the caller's floating-point
    // precision is restored.
    const uint32_t precision = OsSetFpuPrecision(0);
    uint32_t result = DDI_OK;
    CDdiReader reader(stream, bytes);
    DdiRecord record;
    while (reader.Next(&record)) {
        // The slot is read per record: a record may create or destroy the context.
        Dx9Context* context = index < s_count ? s_contexts[index] : nullptr;
        result = Dx9DdiProcessCommand(index, context, record);
        // A lost device is not reported as a failure: the walk goes on and the device is brought
        // back at a later scene. Each record overwrites the result of the one before, so the
        // caller gets that of the last record.
        if (result == DDI_ERR_DEVICE_LOST || result == 3)
            result = DDI_OK;
    }
    // An error in the stream itself outranks whatever the last record returned.
    if (reader.Error())
        result = reader.Error();
    OsSetFpuPrecision(precision);
    // A walk that ended in a query or a failed record may have left only empty slots.
    if (s_count)
        Trim();
    return result;
}

void Dx9BindBackEnd() {
    DdiBindBackEnd(GR_INTERFACE_DX9, Dx9DdiExecute);
}

// Gives null both for an index beyond the table and for an empty slot, so callers have one case to
// test.
Dx9Context* Dx9GetContext(uint32_t index) {
    return index < Dx9DdiDetail::s_count ? Dx9DdiDetail::s_contexts[index] : nullptr;
}

uint32_t Dx9ThreadIdForTest() {
    return Dx9DdiDetail::s_threadId;
}
