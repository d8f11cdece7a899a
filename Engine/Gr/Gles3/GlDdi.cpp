// The command processor: the back end's one entry, the walk over a stream's records, the
// dispatch by type, the table of device contexts and the one-thread rule.
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/GlDraw.h"
#include "Engine/Gr/Gles3/GlInt.h"
#include "Engine/Gr/Gles3/GlShaderInt.h"
#include "Engine/Gr/Gles3/GlTexture.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExeMain.h"
#include "Base/Os/Mem.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Log.h"

#include <cstdlib>
#include <new>

// Runs a stream of records from the core against one device slot. GlDdiExecute makes room for the
// slot, checks the thread and passes each record to GlDdiProcessCommand, which sends it to the
// device, draw, texture, shader or buffer code, or creates and destroys the context here. A create
// record also fills this callback table, through which the back end calls the core, so it has to
// precede work that needs the core. Contexts sit in s_contexts at their device index, and when the
// last one goes the thread binding goes with it.
GrCoreProc g_glCoreCallbacks[GR_CORE_CALLBACKS];

namespace GlDdiDetail {

constexpr uint32_t CAPS_WORD = 0x07B3C1F1;
constexpr uint32_t QUERY_CAPS_OFFSET = 20;

// A context's position is its device index, so null slots may stand between live ones.
TArray<GlContext*> s_contexts{64};
// Zero means that no thread is bound yet.
uint32_t s_threadId;

uint32_t NotImplemented(uint32_t type) {
    LogMsg(LOG_DEBUG, "GlES DDI command not implemented: %d", int32_t(type));
    return DDI_ERR_UNKNOWN_RECORD;
}

// Lists the types whose handlers are given the context without a test of their own here. Other
// types may arrive with a null context; object destruction, lights and texture changes, for
// example, test for it themselves.
bool NeedsContext(uint32_t type) {
    switch (type) {
        case DDI_CMD_CLEAR:
        case DDI_CMD_SET_CLIP_PLANES:
        case DDI_CMD_DESTROY_WINDOW:
        case DDI_CMD_SET_CURSOR:
        case DDI_CMD_GET_WINDOW:
        case DDI_CMD_SET_FOG:
        case DDI_CMD_SET_HAZE:
        case DDI_CMD_RESET_DEVICE:
        case DDI_CMD_END_FRAME:
        case DDI_CMD_CAPTURE:
        case DDI_CMD_VALIDATE:
        case DDI_CMD_SET_RENDER_TARGET:
        case DDI_CMD_SET_VIEWPORT:
            return true;
        default:
            return false;
    }
}

bool s_releaseRegistered;

void ReleaseAtExit() {
    GlDdiReleaseArrays();
}

// The first thread to execute a stream becomes the owner. It stays so until TrimTable empties the
// table, after which another thread may take over.
void CheckThread(uint32_t threadId) {
    if (!s_threadId)
        s_threadId = threadId;
    ASSERT(s_threadId == threadId);
}

// Drops empty slots from the end only, since moving a context would change its index. With slots
// A, null, B, null the count falls to 3; once B is gone too it falls to 1.
void TrimTable() {
    uint32_t count = s_contexts.Count();
    while (count && !s_contexts[count - 1])
        --count;
    s_contexts.SetCount(count);
    if (!count)
        s_threadId = 0;
}

// The context is built in memory from MemAlloc, so it must go through ContextFree, which runs the
// destructor by hand, and never through delete.
GlContext* ContextCreate(uint32_t index) {
    void* memory = MemAlloc(sizeof(GlContext), MEM_FLAG_ZERO, "Engine\\Gr\\Gles3\\GlDdi", __LINE__);
    GlContext* context = new (memory) GlContext;
    // Callbacks into the core pass this number to say which device is meant.
    context->deviceId = index;
    return context;
}

void ContextFree(GlContext* context) {
    context->~GlContext();
    MemFree(context);
}

uint32_t CreateContext(uint32_t index, GlContext** slot, const DdiRecord& record) {
    const GrCoreProc* callbacks = DdiResolve<const GrCoreProc>(record.data, 12);
    // Copied before the device is made, so that its creation can already call the core. The table
    // is one for all devices: each create record overwrites it whole, and the source must hold
    // GR_CORE_CALLBACKS entries.
    std::memcpy(g_glCoreCallbacks, callbacks, sizeof(g_glCoreCallbacks));
    ASSERT(!*slot);
    *slot = ContextCreate(index);
    const uint32_t result = GlDevCreateContext(*slot, record.Word(8));
    if (result != DDI_OK) {
        // The core forgets a device whose creation failed and never sends its destroy: the
        // context and its display reference go now.
        GlBindDisplayRelease();
        ContextFree(*slot);
        *slot = nullptr;
    }
    return result;
}

// The order matters: the device is torn down while its context still exists, and the slot is
// cleared before the trim, which drops null slots only.
uint32_t DestroyContext(uint32_t index) {
    GlContext* context = s_contexts[index];
    // The core destroys a context whose creation failed too; that creation released it already.
    if (!context)
        return DDI_OK;
    const uint32_t result = GlDevDestroyContext(context);
    ContextFree(context);
    s_contexts[index] = nullptr;
    TrimTable();
    return result;
}

// Word 8 is the kind of object and word 12 its id. Without a context there is nothing to release,
// so the known kinds succeed as no-ops.
uint32_t DestroyObject(GlContext* context, const DdiRecord& record) {
    const uint32_t type = record.Word(8);
    switch (type) {
        case DDI_ID_MATERIAL_SHADER:
            if (context)
                GlShaderDestroy(context, record.Word(12));
            return DDI_OK;
        case DDI_ID_GEOSET:
            if (context)
                GlBufferDestroyGeoset(context, record.Word(12));
            return DDI_OK;
        case DDI_ID_PERF_GRAPH:
            return DDI_OK;
        case DDI_ID_TEXTURE:
            if (context)
                GlTexDestroy(context, record.Word(12));
            return DDI_OK;
        default:
            ASSERT_NO_CASE(cmd.type);
    }
}

}  // namespace GlDdiDetail

// The bytes to step over are the record's own, or for a draw batch the whole batch (the reader
// hands the batch out as its header and has checked the total).
uint32_t GlDdiProcessCommand(uint32_t index, GlContext* context, const DdiRecord& record) {
    // Device records for a slot without a context never come from the core.
    if (GlDdiDetail::NeedsContext(record.type))
        ASSERT(context);
    switch (record.type) {
        case DDI_CMD_CLEAR:
            return GlDevClear(context, record);
        case DDI_CMD_SET_CLIP_PLANES:
            return GlDevSetClipPlanes(context, record);
        case DDI_CMD_DESTROY_WINDOW:
            return GlDevDestroyWindow(context);
        case DDI_CMD_SET_CURSOR:
            return GlDevSetCursor(context, record);
        case DDI_CMD_DESTROY_CONTEXT:
            return GlDdiDetail::DestroyContext(index);
        case DDI_CMD_GET_WINDOW:
            return GlDevGetWindow(context, record);
        case DDI_CMD_SET_FOG:
            return GlDevSetFog(context, record);
        case DDI_CMD_SET_HAZE:
            return GlDevSetHaze(context, record);
        case DDI_CMD_CREATE_CONTEXT:
            // Passes the slot's address, so a creation that fails can put null back into the
            // table.
            return GlDdiDetail::CreateContext(index, &GlDdiDetail::s_contexts[index], record);
        case DDI_CMD_RESET_DEVICE:
            return GlDevReset(context);
        case DDI_CMD_DEBUG_OVERLAY:
        // Accepted without effect, which keeps these types from being logged as not implemented.
        case DDI_CMD_PERF_GRAPH:
            return DDI_OK;
        case DDI_CMD_END_FRAME:
            return GlDevEndFrame(context, record);
        case DDI_CMD_CAPTURE:
            return GlDevCapture(context, record);
        case DDI_CMD_VALIDATE:
            return GlDevValidate(context, record.Word(8));
        case DDI_CMD_SET_RENDER_TARGET:
            return GlDevSetRenderTarget(context, record);
        case DDI_CMD_SET_VIEWPORT:
            return GlDevSetViewport(context, record);
        case DDI_CMD_DRAW_BATCH:
            return GlDrawBatch(context, record);
        case DDI_CMD_BATCH_TEXTURE_SET:
        case DDI_CMD_BATCH_DRAW_DYNASET:
        case DDI_CMD_BATCH_DRAW_GEOSET:
            // Draw items reach the back end only behind their batch header.
            AssertFailed("Encountered draw command outside of draw batch", __FILE__, __LINE__);
        case DDI_CMD_QUERY: {
            uint32_t* caps = DdiResolve<uint32_t>(record.data, GlDdiDetail::QUERY_CAPS_OFFSET);
            *caps = GlDdiDetail::CAPS_WORD;
            // A query needs no context, yet GlDdiExecute has already grown the table for its
            // index; the empty slots are dropped again.
            GlDdiDetail::TrimTable();
            return DDI_OK;
        }
        case DDI_CMD_ENUM_MODE:
            return 6;
        case DDI_CMD_DESTROY_OBJECT:
            return GlDdiDetail::DestroyObject(context, record);
        case DDI_CMD_SET_LIGHT:
            return context ? GlDevSetLight(context, record) : DDI_OK;
        case DDI_CMD_VALIDATE_MATERIAL:
            return GlShaderValidate(context, record.Word(8));
        case DDI_CMD_LOAD_TEXTURES:
            return GlTexTouch(context, record);
        case DDI_CMD_TEXTURE_CHANGED:
            // Needs the device context as well as the slot; without either the change is ignored
            // and counts as success.
            return context && context->devContext ? GlTexUpdateRect(context, record) : DDI_OK;
        default:
            return GlDdiDetail::NotImplemented(record.type);
    }
}

void GlDdiReleaseArrays() {
    // A table that still holds a context is the device's; only an empty one goes.
    if (!GlDdiDetail::s_contexts.Count())
        GlDdiDetail::s_contexts.Destroy();
    // The scratch arrays go even when the table stays, as they are not tied to a context.
    GlDrawReleaseArrays();
    GlBufferReleaseScratch();
}

uint32_t GlDdiExecute(uint32_t index, uint32_t bytes, const void* stream) {
    TArray<GlContext*>& contexts = GlDdiDetail::s_contexts;
    if (!GlDdiDetail::s_releaseRegistered) {
        GlDdiDetail::s_releaseRegistered = true;
        // Registered once, and after s_contexts was constructed, so the handler runs before that
        // table's destructor.
        std::atexit(&GlDdiDetail::ReleaseAtExit);
    }
    // Index 3 with one slot in the table gives four slots, and 1 to 3 are set to null because null
    // is what marks a slot as empty.
    if (contexts.Count() < index + 1) {
        const uint32_t old = contexts.Count();
        contexts.SetCount(index + 1);
        for (uint32_t i = old; i <= index; ++i)
            contexts[i] = nullptr;
    }
    GlContext* context = contexts[index];
    GlDdiDetail::CheckThread(ThreadGetCurrentId());
    // The previous precision is kept for the caller and put back at the end, so an early return
    // added in between would have to restore it too.
    const uint32_t precision = OsSetFpuPrecision(0);

    uint32_t result = DDI_OK;
    CDdiReader reader(stream, bytes);
    DdiRecord record;
    while (reader.Next(&record)) {
        // The walk goes on whatever a record returns, and each record overwrites the result, so
        // the caller sees that of the last one.
        result = GlDdiProcessCommand(index, context, record);
        // These two codes are not passed on to the caller.
        if (result == 2 || result == 3)
            result = DDI_OK;
        // Records after a create or destroy in the same stream meet the slot as it now is.
        if (record.type == DDI_CMD_CREATE_CONTEXT)
            context = index < contexts.Count() ? contexts[index] : nullptr;
        else if (record.type == DDI_CMD_DESTROY_CONTEXT)
            context = nullptr;
    }
    // An error in the stream itself outranks the result of the last record.
    if (reader.Error())
        result = reader.Error();
    // A walk that met only a query or nothing may have grown the table for an index without a
    // context.
    if (!context)
        GlDdiDetail::TrimTable();
    OsSetFpuPrecision(precision);
    return result;
}

GlExecuteProc GlDdiBind() {
    return DdiBindBackEnd(GR_INTERFACE_GL, &GlDdiExecute);
}

// Null both for an empty slot and for an index past the end, which is normal after a trim.
GlContext* GlDdiGetContext(uint32_t index) {
    return index < GlDdiDetail::s_contexts.Count() ? GlDdiDetail::s_contexts[index] : nullptr;
}

// Zero while no thread is bound.
uint32_t GlDdiThreadId() {
    return GlDdiDetail::s_threadId;
}

// The slot is called without a test, so a create record must have filled the callback table first.
bool GlCoreGetMetric(const GlContext* context, uint32_t metric, uint32_t* value) {
    auto proc = reinterpret_cast<decltype(&IGrDeviceGetMetric)>(g_glCoreCallbacks[GR_CORE_DEVICE_GET_METRIC]);
    return proc(context->deviceId, metric, value);
}

void GlCoreSetMetric(const GlContext* context, uint32_t mode, uint32_t metric, uint32_t value, bool notify) {
    auto proc = reinterpret_cast<decltype(&IGrDeviceSetMetric)>(g_glCoreCallbacks[GR_CORE_DEVICE_SET_METRIC]);
    proc(context->deviceId, mode, metric, value, notify);
}

// A missing callback gives an empty title; that includes calls made before the first create
// record, when the table is still zero.
const char* GlCoreGetTitle(const GlContext* context) {
    auto proc = reinterpret_cast<decltype(&IGrDeviceGetTitle)>(g_glCoreCallbacks[GR_CORE_DEVICE_GET_TITLE]);
    return proc ? proc(context->deviceId) : "";
}
