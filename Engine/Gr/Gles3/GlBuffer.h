// Vertex and index memory of the OpenGL ES 3 back end: large shared GL buffers sub-allocated by
// stride, dedicated buffers for big requests, a CPU copy of each buffer for uploads, one-frame
// allocations and the retirement of idle buffers. Only this module includes it (and its tests).
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Gr/Gles3/GlInt.h"

#include <cstdint>

constexpr uint32_t GL_BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t GL_BUFFER_GUARD_FREED = 0xDEADBEEF;
constexpr uint32_t GL_BUFFER_SHARED_SIZE = 262144;
constexpr uint32_t GL_BUFFER_DEDICATED = 174762;  // the integer part of two thirds of a shared buffer
constexpr uint32_t GL_BUFFER_IDLE_FRAMES = 600;

struct GlBuffer;
struct GlBufferAlloc {
    TLink<GlBufferAlloc> ringLink;
    GlBuffer* buffer;  // null once the buffer was deleted or compacted
    uint32_t fvf;      // 0 for indices
    uint32_t guardValue;
    uint32_t offset;
    uint32_t reserved;  // padding included
    uint32_t stride;
    uint32_t used;
    TLink<GlBufferAlloc> oneFrameLink;
    TLink<GlBufferAlloc> allocLink;
};

struct GlBuffer {
    GLenum target;
    GLuint name;
    uint8_t* memory;  // the CPU copy, or null once released
    uint32_t fill;
    uint32_t live;
    bool dynamic;
    TLink<GlBuffer> bufferLink;
    TLink<GlBuffer> kindLink;
    uint32_t lastUsed;
    uint32_t lastWritten;
    uint32_t size;
    TList<GlBufferAlloc> ring{&GlBufferAlloc::ringLink};
};

struct GlBufferAllocator {
    TList<GlBufferAlloc> allocs{&GlBufferAlloc::allocLink};
    TList<GlBuffer> buffers{&GlBuffer::bufferLink};  // least recently drawn first
    TList<GlBuffer> indexShared{&GlBuffer::kindLink};
    TList<GlBuffer> indexDedicated{&GlBuffer::kindLink};
    TList<GlBuffer> vertexShared{&GlBuffer::kindLink};
    TList<GlBuffer> vertexDedicated{&GlBuffer::kindLink};
    TList<GlBufferAlloc> oneFrame{&GlBufferAlloc::oneFrameLink};
    uint32_t frame = 1;
};

GlBufferAllocator* GlBufferAllocatorCreate();
void GlBufferAllocatorDestroy(GlBufferAllocator* allocator);
// Null when no GL buffer could be made for it.
GlBufferAlloc* GlBufferAllocAlloc(GlContext* context, GlBufferAllocator* allocator, bool vertex,
                                  uint32_t stride, uint32_t count, bool oneFrame);
// The CPU copy at the allocation's bytes, made again when it was released.
uint8_t* GlBufferAllocWrite(GlBufferAllocator* allocator, GlBufferAlloc* alloc);
void GlBufferAllocUpload(GlBufferAlloc* alloc);
void GlBufferAllocTouch(GlBufferAllocator* allocator, GlBufferAlloc* alloc);
// Queues a live allocation for release at the end of the frame.
void GlBufferAllocRetire(GlBufferAllocator* allocator, GlBufferAlloc* alloc);
void GlBufferAllocatorEndFrame(GlBufferAllocator* allocator);
void GlBufferAllocGetRange(const GlBufferAlloc* alloc, uint32_t* first, uint32_t* count);
