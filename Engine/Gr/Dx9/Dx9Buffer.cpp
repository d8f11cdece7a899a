// Vertex and index memory of the draws: allocations from shared 256 KB Direct3D buffers (or a
// buffer of their own when large), locked without stalling the device, recycled at the end of
// each frame, and buffers idle for long freed.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrFvf.h"

namespace Dx9BufferDetail {

template <class I>
void ReleaseObject(I** object) {
    if (*object)
        (*object)->Release();
    *object = nullptr;
}

// A buffer holds either a vertex or an index object; both share the base interface that has Lock
// and Unlock.
IDirect3DResourceBuffer9* Object(const DxBuffer* b) {
    return b->vertex ? static_cast<IDirect3DResourceBuffer9*>(b->vertex) : b->index;
}

// The allocations outlive the buffer: each is detached first, and a null buffer pointer is how
// their holder learns that the contents are gone and must be filled again.
void FreeBuffer(DxBuffer* b) {
    while (DxBufferAlloc* a = b->ring.Head()) {
        b->ring.Unlink(a);
        a->buffer = nullptr;
    }
    ReleaseObject(&b->vertex);
    ReleaseObject(&b->index);
    delete b;
}

HRESULT CreateObject(Dx9Context* c, DxBuffer* b, bool vertex, uint32_t usage, uint32_t pool) {
    if (vertex)
        return c->device->CreateVertexBuffer(b->size, usage, 0, pool, &b->vertex, nullptr);
    return c->device->CreateIndexBuffer(b->size, usage, D3DFMT_INDEX16, pool, &b->index, nullptr);
}

// A new buffer at the end of the recent list, or null: a driver's internal error asks for a reset
// at once; other failures evict managed resources and retry, then retry in system memory.
DxBuffer* CreateBuffer(Dx9Context* c, DxBufferAllocator* al, bool vertex, uint32_t size, bool dynamic) {
    auto* b = new DxBuffer;
    b->size = size;
    b->dynamic = dynamic;
    b->lastUsedFrame = al->frame;
    // Linked before the device object exists, so the failure path below can undo everything with
    // FreeBuffer.
    al->recent.LinkTail(b);
    uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (c->softwareVp)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    HRESULT hr = CreateObject(c, b, vertex, usage, D3DPOOL_DEFAULT);
    if (FAILED(hr) && hr != D3DERR_DRIVERINTERNALERROR) {
        c->device->EvictManagedResources();
        hr = CreateObject(c, b, vertex, usage, D3DPOOL_DEFAULT);
        if (FAILED(hr) && hr != D3DERR_DRIVERINTERNALERROR)
            hr = CreateObject(c, b, vertex, usage, D3DPOOL_SYSTEMMEM);
    }
    if (!FAILED(hr))
        return b;
    LogMsg(LOG_ERROR, "Unable to create a %s buffer of %u bytes: 0x%08x.", vertex ? "vertex" : "index", size,
           uint32_t(hr));
    if (hr == D3DERR_DRIVERINTERNALERROR)
        c->resetPending = true;
    FreeBuffer(b);
    if (hr == E_OUTOFMEMORY)
        MemOutOfMemory(__FILE__, __LINE__);
    return nullptr;
}

// The padding is charged to the allocation, so that DxBufferEndFrame later takes off liveBytes
// exactly what was added here. With writePos 100, padding 28 and 320 bytes used, the offset is
// 128, bytes is 348 and writePos becomes 448.
void Place(DxBuffer* b, DxBufferAlloc* a, uint32_t padding) {
    a->buffer = b;
    a->offset = b->writePos + padding;
    a->bytes = a->used + padding;
    b->writePos += a->bytes;
    b->liveBytes += a->bytes;
    b->ring.LinkTail(a);
}

}  // namespace Dx9BufferDetail

DxBufferAllocator* DxBufferGetAllocator(Dx9Context* c) {
    if (!c->bufferAllocator)
        c->bufferAllocator = new DxBufferAllocator;
    return c->bufferAllocator;
}

DxBufferAlloc* DxBufferAllocate(DxBufferAllocator* al, Dx9Context* c, bool vertex, uint32_t stride,
                                uint32_t count, bool dynamic) {
    using namespace Dx9BufferDetail;
    ASSERT(stride);
    auto* a = new DxBufferAlloc();  // zeroed: an index allocation keeps fvf 0
    a->guardValue = BUFFER_GUARD_VALUE;
    a->stride = stride;
    a->used = stride * count;
    al->all.LinkTail(a);
    // A dynamic allocation is due for release from its birth and lasts until the next
    // DxBufferEndFrame; a static one lives until DxBufferAllocRetire.
    if (dynamic)
        al->pending.LinkTail(a);
    if (a->used < DX_BUFFER_DEDICATED) {
        TList<DxBuffer>& shared = vertex ? al->vertexShared : al->indexShared;
        for (DxBuffer* b = shared.Head(); b; b = shared.Next(b)) {
            if (b->dynamic != dynamic)
                continue;
            // The offset must be a multiple of the stride, because DxBufferGetRange turns it into
            // an element index. At writePos 100 with stride 32 the remainder is 4, so 28 bytes are
            // skipped and the data starts at 128.
            const uint32_t padding = b->writePos % stride ? stride - b->writePos % stride : 0;
            // Compared in 64 bits so that adding the padding cannot wrap.
            if (uint64_t(b->size - b->writePos) >= uint64_t(a->used) + padding) {
                Place(b, a, padding);
                return a;
            }
        }
        if (DxBuffer* b = CreateBuffer(c, al, vertex, DX_BUFFER_SIZE, dynamic)) {
            // At the head, the newest buffer is the first one the next search tries.
            shared.LinkHead(b);
            Place(b, a, 0);
            return a;
        }
    } else if (DxBuffer* b = CreateBuffer(c, al, vertex, a->used, dynamic)) {
        (vertex ? al->vertexDedicated : al->indexDedicated).LinkTail(b);
        Place(b, a, 0);
        return a;
    }
    delete a;
    return nullptr;
}

void* DxBufferLock(DxBufferAllocator* al, Dx9Context* c, DxBufferAlloc* alloc) {
    ASSERT(alloc);
    DxBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    uint32_t flags = 0;
    // The first lock of a dynamic buffer in a frame discards it, so the driver can supply fresh
    // memory while the GPU still reads the old. Later locks promise not to overwrite data in use,
    // which holds because writePos only grows within the frame. Static buffers take the
    // no-overwrite path each time.
    if (!(c->adapter.compat & DX_COMPAT_PLAIN_LOCKS))
        flags =
            (buffer->dynamic && buffer->lastLockFrame != al->frame ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE) |
            D3DLOCK_NOSYSLOCK;
    void* data = nullptr;
    const HRESULT hr = Dx9BufferDetail::Object(buffer)->Lock(alloc->offset, alloc->used, &data, flags);
    if (FAILED(hr)) {
        if (hr == D3DERR_DRIVERINTERNALERROR)
            c->resetPending = true;
        LogMsg(LOG_ERROR, "Unable to lock a buffer: 0x%08x.", uint32_t(hr));
        return nullptr;
    }
    // Set only on success: after a failed first lock, the next one in the frame still discards.
    buffer->lastLockFrame = al->frame;
    return data;
}

void DxBufferUnlock(DxBufferAlloc* a) {
    ASSERT(a && a->buffer);
    Dx9BufferDetail::Object(a->buffer)->Unlock();
}

// Moving the buffer to the tail keeps the recent list ordered from least to most recently used,
// and the new frame number restarts its idle time.
void DxBufferTouch(DxBufferAllocator* al, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    DxBuffer* b = alloc->buffer;
    ASSERT(b);
    b->lastUsedFrame = al->frame;
    al->recent.Unlink(b);
    al->recent.LinkTail(b);
}

// Gives the allocation's place in elements of its stride: offset 128 and 320 bytes used at stride
// 32 give first 4 and count 10.
void DxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    ASSERT((alloc->offset % alloc->stride) == 0);
    ASSERT((alloc->used % alloc->stride) == 0);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

uint32_t DxBufferAllocGetFvf(const DxBufferAlloc* a) {
    return a->fvf;
}

void DxBufferAllocFree(DxBufferAlloc* a) {
    a->guardValue = BUFFER_GUARD_FREED;
    delete a;  // the links unlink themselves
}

// Release waits for DxBufferEndFrame, so draws of the current frame can go on using the
// allocation. Retiring one that is already pending, as dynamic ones are, changes nothing.
void DxBufferAllocRetire(DxBufferAllocator* al, DxBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
    if (!alloc->pendingLink.IsLinked())
        al->pending.LinkTail(alloc);
}

void DxBufferEndFrame(Dx9Context* c) {
    using namespace Dx9BufferDetail;
    DxBufferAllocator* al = c->bufferAllocator;
    if (!al)
        return;
    // Pending allocations go first, so that the compaction test below sees liveBytes without them.
    while (DxBufferAlloc* alloc = al->pending.Head()) {
        ASSERT(alloc->guardValue == BUFFER_GUARD_VALUE);
        if (DxBuffer* b = alloc->buffer) {
            // A dedicated buffer was created with exactly the size of its one allocation, so equal
            // sizes identify it.
            if (b->size == alloc->bytes) {
                FreeBuffer(b);  // a dedicated buffer goes with its allocation
            } else {
                b->liveBytes -= alloc->bytes;
            }
        }
        DxBufferAllocFree(alloc);
    }
    for (DxBuffer* b = al->recent.Head(); b;) {
        // Fetched now because FreeBuffer may delete b.
        DxBuffer* next = al->recent.Next(b);
        if (al->frame - b->lastUsedFrame > DX_BUFFER_IDLE_FRAMES) {
            FreeBuffer(b);
        } else if (b->dynamic) {
            // All allocations of a dynamic buffer were pending and are gone by now, so writing can
            // start over at 0; the first lock of the next frame discards the old contents.
            b->writePos = 0;
            // For a buffer of 256 KB this means more than 196608 bytes written and fewer than
            // 65536 still live.
            b->liveBytes = 0;
        } else if (b->writePos > b->size / 4 * 3 && b->liveBytes < b->size / 4) {
            // Mostly dead: the survivors are filled again at their next use.
            while (DxBufferAlloc* a = b->ring.Head()) {
                b->ring.Unlink(a);
                a->buffer = nullptr;
            }
            b->writePos = 0;
            b->liveBytes = 0;
            void* data = nullptr;
            // The discard detaches the memory the GPU may still be reading. Later locks of a
            // static buffer only promise not to overwrite, and that promise would break once
            // writePos is back at 0.
            if (!FAILED(Object(b)->Lock(0, 0, &data, D3DLOCK_DISCARD)))
                Object(b)->Unlock();
        }
        b = next;
    }
    // Frame number 0 is skipped when the counter wraps.
    if (!++al->frame)
        al->frame = 1;
}

void DxBufferDestroy(Dx9Context* context) {
    ASSERT(!context->drawInBatch);
    // The buffers go: none of them may stay known as bound.
    context->draw.indexBuffer = nullptr;
    context->draw.vertexBuffer = nullptr;
    context->draw.stride = 0;
    DxBufferAllocator* al = context->bufferAllocator;
    if (!al)
        return;
    // Freeing the buffers detaches their allocations, which the next loop then deletes through the
    // list of all allocations, pending or not.
    while (DxBuffer* b = al->recent.Head())
        Dx9BufferDetail::FreeBuffer(b);
    while (DxBufferAlloc* a = al->all.Head())
        DxBufferAllocFree(a);
    delete al;
    context->bufferAllocator = nullptr;
}

uint32_t DxBufferGeosetFormat(const Dx9Context* c, uint32_t sourceFvf, uint32_t shaderFlags,
                              uint32_t highestGroup, bool* softwareSkin) {
    return DxBufferVertexFormat(sourceFvf, shaderFlags, highestGroup, c->boneLimit,
                                (c->adapter.compat & DX_COMPAT_SOFTWARE_SKINNING) != 0, softwareSkin);
}
