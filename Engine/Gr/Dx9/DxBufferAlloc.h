// The allocation records of vertex and index memory, shared by the Direct3D 9 and OpenGL ES 3
// back ends: a record says where in which buffer its elements lie; no device type appears here.
#pragma once

#include "Base/Rtl/List.h"

#include <cstdint>

constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_GUARD_FREED = 0xDEADBEEF;
constexpr uint32_t DX_BUFFER_SIZE = 0x40000;
constexpr uint32_t DX_BUFFER_DEDICATED = 174762;  // two thirds of a shared buffer
constexpr uint32_t DX_BUFFER_IDLE_FRAMES = 600;

struct DxBuffer;
struct DxBufferAllocator;
struct DxBufferAlloc {
    TLink<DxBufferAlloc> ringLink;
    DxBuffer* buffer;  // null once its buffer was compacted or freed
    uint32_t fvf;      // vertex-format word; 0 for indices
    uint32_t guardValue;
    uint32_t offset;
    uint32_t bytes;  // padding included
    uint32_t stride;
    uint32_t used;
    TLink<DxBufferAlloc> pendingLink;
    TLink<DxBufferAlloc> allLink;
};
uint32_t DxBufferAllocGetFvf(const DxBufferAlloc* alloc);
// Queues a live allocation for release at the end of the frame.
void DxBufferAllocRetire(DxBufferAllocator* allocator, DxBufferAlloc* alloc);
// Marks the record released and frees it; its links leave every list.
void DxBufferAllocFree(DxBufferAlloc* alloc);
