// Vertex and index memory of the OpenGL ES 3 back end: large shared GL buffers sub-allocated by
// stride, dedicated buffers for big requests, a CPU copy of each buffer for uploads, one-frame
// allocations and the retirement of idle buffers. Only this module includes it (and its tests).
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Gr/Dx9/DxBufferFormat.h"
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

// ---- Geosets and dynasets ----

// The vertex array of a geoset or dynaset id and the allocations bound to it or cached for it.
struct GlGeosetArray {
    GLuint array;
    GlBufferAlloc* vertex;  // bound to the array
    GlBufferAlloc* index;
    GlBufferAlloc* cachedVertex;  // geosets: converted vertices kept between frames
    GlBufferAlloc* cachedIndex;
    uint32_t cachedFvf;
    bool cachedSkinned;
    uint32_t cachedVertexCount;
};

// Pass flags that change the vertex format a geoset is converted to.
constexpr uint32_t GL_PASS_LIT = DX_SHADER_LIT;
constexpr uint32_t GL_PASS_NEEDS_NORMAL = DX_SHADER_NEEDS_NORMAL;
constexpr uint32_t GL_PASS_TANGENT_FRAME = DX_SHADER_TANGENT_FRAME;
constexpr uint32_t GL_DRAW_SORT_MASK = 0xE0000;

// The format a geoset is drawn in, and whether it is skinned on the CPU (the highest group of any
// vertex at or past the bones a vertex shader holds).
inline uint32_t GlBufferGeosetFormat(uint32_t sourceFvf, uint32_t passFlags, uint32_t highestGroup,
                                     uint32_t maxBones, bool* cpuSkinned) {
    return DxBufferVertexFormat(sourceFvf, passFlags, highestGroup, maxBones, false, cpuSkinned);
}

struct GlGeosetDraw {
    uint32_t model;
    uint32_t submodel;
    uint32_t geoset;
    uint32_t drawFlags;
    const float (*planes)[4];  // the view planes that order sorted triangles, when asked for
};
struct GlPrepared {
    bool cpuSkinned;
    uint32_t fvf;
    GlBufferAlloc* vertex;
    GlBufferAlloc* index;
    uint32_t vertexCount;
};
// False when memory for it could not be had: the item draws nothing.
bool GlBufferPrepareGeoset(GlContext* context, uint32_t passFlags, const GlGeosetDraw& draw, GlPrepared* out);
// A dynaset's geometry, written by the core into one-frame allocations; false when it has no
// vertices or memory for them could not be had. cpuSkinned: the core placed them in world space.
bool GlBufferPrepareDynaset(GlContext* context, const GlGeosetDraw& draw, uint32_t frustum, GlPrepared* out);
// Binds the vertex array of a geoset (or of a dynaset) with the allocations of a draw; index may
// be null.
void GlBufferBind(GlContext* context, bool dynaset, uint32_t id, GlBufferAlloc* vertex, GlBufferAlloc* index);
inline void GlBufferBindGeoset(GlContext* context, uint32_t geoset, GlBufferAlloc* vertex,
                               GlBufferAlloc* index) {
    GlBufferBind(context, false, geoset, vertex, index);
}
void GlBufferDestroyGeoset(GlContext* context, uint32_t geoset);
void GlBufferDestroyAll(GlContext* context);
// Frees the module's sort scratch (at exit).
void GlBufferReleaseScratch();
