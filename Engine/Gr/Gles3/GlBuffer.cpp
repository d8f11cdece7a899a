// Vertex and index memory: allocations placed in shared or dedicated GL buffers, uploaded from
// CPU copies, and buffers retired when idle or compacted when mostly empty.
#include "Engine/Gr/Gles3/GlBuffer.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <cstring>

namespace GlBufferDetail {

// The callers pass the size of the whole GL buffer, so an allocation's offset is valid in the copy
// and in GL alike.
uint8_t* NewCopy(uint32_t size) {
    return static_cast<uint8_t*>(MemAlloc(size, 0, "Engine\\Gr\\Gles3\\GlBuffer", __LINE__));
}

// Clearing the pointer is what tells later code to make a new copy before it writes, and it makes
// a second call harmless.
void FreeCopy(GlBuffer* buffer) {
    if (buffer->memory) {
        MemFree(buffer->memory);
        buffer->memory = nullptr;
    }
}

// Makes a buffer with its CPU copy and leaves it bound. It is on no list yet; the caller has to
// link it.
GlBuffer* Create(bool vertex, uint32_t size, bool dynamic) {
    auto* buffer = new GlBuffer;
    buffer->target = vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    buffer->name = 0;
    buffer->memory = NewCopy(size);
    buffer->fill = 0;
    buffer->live = 0;
    buffer->dynamic = dynamic;
    buffer->lastUsed = 0;
    buffer->lastWritten = 0;
    buffer->size = size;
    g_gl.glGenBuffers(1, &buffer->name);
    g_gl.glBindBuffer(buffer->target, buffer->name);
    // Null data reserves the storage without filling it; the contents arrive later through
    // GlBufferAllocUpload.
    g_gl.glBufferData(buffer->target, GLsizeiptr(size), nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    const GLenum error = g_gl.glGetError();
    if (error != GL_NO_ERROR) {
        g_gl.glDeleteBuffers(1, &buffer->name);
        FreeCopy(buffer);
        delete buffer;
        if (error == GL_OUT_OF_MEMORY)
            MemOutOfMemory(__FILE__, __LINE__);
        GlAssertNoError(error, __FILE__, __LINE__);
    }
    return buffer;
}

void Delete(GlBuffer* buffer) {
    g_gl.glDeleteBuffers(1, &buffer->name);
    FreeCopy(buffer);
    // The allocations outlive their buffer: they stay in the allocator's list with a null buffer,
    // which is how a holder learns that its data is gone.
    while (GlBufferAlloc* alloc = buffer->ring.Head()) {
        buffer->ring.Unlink(alloc);
        alloc->buffer = nullptr;
    }
    buffer->bufferLink.Unlink();
    buffer->kindLink.Unlink();
    delete buffer;
}

// Appends an allocation at offset. fill moves to the end of its data, while live grows by
// reserved, which includes the padding before it, so that releasing the allocation takes off the
// same amount.
void Place(GlBuffer* buffer, GlBufferAlloc* alloc, uint32_t offset, uint32_t reserved) {
    buffer->ring.LinkTail(alloc);
    alloc->buffer = buffer;
    alloc->offset = offset;
    alloc->reserved = reserved;
    buffer->fill = offset + alloc->used;
    buffer->live += reserved;
}

// Frees a record that left every list.
void Release(GlBufferAlloc* alloc) {
    alloc->guardValue = GL_BUFFER_GUARD_FREED;
    // A record can be on three lists at once, and must leave them before the delete or they would
    // point at freed memory.
    alloc->ringLink.Unlink();
    alloc->oneFrameLink.Unlink();
    alloc->allocLink.Unlink();
    delete alloc;
}

}  // namespace GlBufferDetail

GlBufferAllocator* GlBufferAllocatorCreate() {
    return new GlBufferAllocator;
}

void GlBufferAllocatorDestroy(GlBufferAllocator* allocator) {
    if (!allocator)
        return;
    // A buffer is on exactly one of these four lists, so together they reach them all. Deleting
    // the buffers first clears the allocations' pointers; the records themselves are freed
    // afterwards.
    for (TList<GlBuffer>* list : {&allocator->indexShared, &allocator->indexDedicated,
                                  &allocator->vertexShared, &allocator->vertexDedicated})
        while (GlBuffer* buffer = list->Head())
            GlBufferDetail::Delete(buffer);
    while (GlBufferAlloc* alloc = allocator->allocs.Head())
        GlBufferDetail::Release(alloc);
    delete allocator;
}

// Small requests go into the first shared buffer with room, large ones into a buffer of their own.
// On success the chosen buffer is left bound; null means the request was too large or no buffer
// could be made.
GlBufferAlloc* GlBufferAllocAlloc(GlContext* context, GlBufferAllocator* allocator, bool vertex,
                                  uint32_t stride, uint32_t count, bool oneFrame) {
    using namespace GlBufferDetail;
    ASSERT(context->bufferActiveArray);
    ASSERT(stride);
    // Widened before multiplying, since stride * count can pass 32 bits.
    const uint64_t bytes = uint64_t(stride) * count;
    // A request no 32-bit buffer could hold is refused like a buffer GL could not make.
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    const uint32_t size = uint32_t(bytes);
    auto* alloc = new GlBufferAlloc;
    alloc->buffer = nullptr;
    alloc->fvf = 0;
    alloc->guardValue = GL_BUFFER_GUARD_VALUE;
    alloc->offset = 0;
    alloc->reserved = 0;
    alloc->stride = stride;
    alloc->used = size;
    allocator->allocs.LinkTail(alloc);
    if (oneFrame)
        allocator->oneFrame.LinkTail(alloc);
    if (size < GL_BUFFER_DEDICATED) {
        TList<GlBuffer>& shared = vertex ? allocator->vertexShared : allocator->indexShared;
        for (GlBuffer* buffer = shared.Head(); buffer; buffer = shared.Next(buffer)) {
            // One-frame data stays apart from lasting data because the end of a frame rewinds
            // dynamic buffers to empty.
            if (buffer->dynamic != oneFrame)
                continue;
            // Aligns the offset to a multiple of the stride, as GlBufferAllocGetRange requires.
            // With fill 100 and stride 32 the padding is 28 and the offset 128.
            const uint32_t padding = (stride - buffer->fill % stride) % stride;
            if (uint64_t(size) + padding > buffer->size - buffer->fill)
                continue;
            // Compaction drops the CPU copy of a shared buffer, so a reused one may have none.
            if (!buffer->memory)
                buffer->memory = NewCopy(buffer->size);
            Place(buffer, alloc, buffer->fill + padding, size + padding);
            g_gl.glBindBuffer(buffer->target, buffer->name);
            return alloc;
        }
    }
    const bool dedicated = size >= GL_BUFFER_DEDICATED;
    GlBuffer* buffer = Create(vertex, dedicated ? size : GL_BUFFER_SHARED_SIZE, oneFrame);
    if (!buffer) {
        Release(alloc);
        return nullptr;
    }
    allocator->buffers.LinkTail(buffer);
    // A new shared buffer goes to the head, where the next search tries it before the fuller ones.
    if (dedicated)
        (vertex ? allocator->vertexDedicated : allocator->indexDedicated).LinkTail(buffer);
    else
        (vertex ? allocator->vertexShared : allocator->indexShared).LinkHead(buffer);
    Place(buffer, alloc, 0, size);
    return alloc;
}

// Returns the place in the CPU copy to fill in. GL sees nothing of it until GlBufferAllocUpload,
// which needs this copy to exist.
uint8_t* GlBufferAllocWrite(GlBufferAllocator* allocator, GlBufferAlloc* alloc) {
    GlBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    if (!buffer->memory)
        buffer->memory = GlBufferDetail::NewCopy(buffer->size);
    buffer->lastWritten = allocator->frame;
    return buffer->memory + alloc->offset;
}

void GlBufferAllocUpload(GlBufferAlloc* alloc) {
    ASSERT(alloc);
    GlBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    ASSERT(buffer->memory);
    g_gl.glBindBuffer(buffer->target, buffer->name);
    // Sends the used bytes alone; padding lies before the offset and is left out.
    g_gl.glBufferSubData(buffer->target, GLintptr(alloc->offset), GLsizeiptr(alloc->used),
                         buffer->memory + alloc->offset);
    // A dedicated static buffer keeps its data only in GL.
    if (!buffer->dynamic && alloc->offset == 0 && alloc->reserved == buffer->size)
        GlBufferDetail::FreeCopy(buffer);
}

// Use is recorded here and nowhere else: allocating, writing and uploading leave lastUsed as it
// was. Does nothing once the buffer has been taken away.
void GlBufferAllocTouch(GlBufferAllocator* allocator, GlBufferAlloc* alloc) {
    ASSERT(alloc);
    if (GlBuffer* buffer = alloc->buffer) {
        buffer->lastUsed = allocator->frame;
        allocator->buffers.Unlink(buffer);
        allocator->buffers.LinkTail(buffer);
    }
}

// Defers the release to the end of the frame, so the record stays valid until then. The link test
// lets one-frame allocations and repeated calls through without linking twice.
void GlBufferAllocRetire(GlBufferAllocator* allocator, GlBufferAlloc* alloc) {
    ASSERT(alloc->guardValue == GL_BUFFER_GUARD_VALUE);
    if (!alloc->oneFrameLink.IsLinked())
        allocator->oneFrame.LinkTail(alloc);
}

void GlBufferAllocatorEndFrame(GlBufferAllocator* allocator) {
    using namespace GlBufferDetail;
    while (GlBufferAlloc* alloc = allocator->oneFrame.Head()) {
        if (!(alloc->guardValue == GL_BUFFER_GUARD_VALUE))
            AssertFailed("alloc->guardValue == BUFFER_GUARD_VALUE", __FILE__, __LINE__);
        if (GlBuffer* buffer = alloc->buffer) {
            // The allocation fills the whole buffer, so the buffer goes with it. Otherwise just
            // live shrinks; fill stays, and the hole is not reused until the buffer is emptied.
            if (alloc->reserved == buffer->size) {
                Delete(buffer);
            } else {
                ASSERT(buffer->live >= alloc->reserved);
                buffer->live -= alloc->reserved;
            }
        }
        Release(alloc);
    }
    for (GlBuffer* buffer = allocator->buffers.Head(); buffer;) {
        // Fetched first because Delete may free the current buffer.
        GlBuffer* next = allocator->buffers.Next(buffer);
        if (allocator->frame - buffer->lastUsed > GL_BUFFER_IDLE_FRAMES) {
            Delete(buffer);
        } else if (buffer->dynamic) {
            // Its allocations were one-frame and have just been released, so the next frame can
            // start again at offset 0.
            buffer->fill = buffer->live = 0;
        } else if (buffer->fill > (buffer->size * 3 >> 2) && buffer->live < (buffer->size >> 2)) {
            // More than three quarters filled but under one quarter live: at size 4096, fill above
            // 3072 and live below 1024. The survivors are not moved; they lose their buffer, and
            // their holders must allocate and fill again.
            while (GlBufferAlloc* alloc = buffer->ring.Head()) {
                buffer->ring.Unlink(alloc);
                alloc->buffer = nullptr;
            }
            buffer->fill = buffer->live = 0;
            FreeCopy(buffer);
        }
        buffer = next;
    }
    // Skips 0 on wrap-around, the value Create gives lastUsed and lastWritten, so that no real
    // frame carries it.
    if (++allocator->frame == 0)
        allocator->frame = 1;
}

// Converts the byte range to elements: stride 32, offset 128 and 96 used bytes give first 4 and
// count 3. The checks ensure that neither division drops a remainder.
void GlBufferAllocGetRange(const GlBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    if (!(alloc->guardValue == GL_BUFFER_GUARD_VALUE))
        AssertFailed("alloc->guardValue == BUFFER_GUARD_VALUE", __FILE__, __LINE__);
    if (!((alloc->offset % alloc->stride) == 0))
        AssertFailed("(alloc->offset % alloc->stride) == 0", __FILE__, __LINE__);
    if (!((alloc->used % alloc->stride) == 0))
        AssertFailed("(alloc->used % alloc->stride) == 0", __FILE__, __LINE__);
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}
