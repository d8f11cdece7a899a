// Vertex and index memory on Mesa: placement in shared and dedicated buffers, padding to the
// stride, one-frame allocations, idle retirement, compaction and uploads read back from GL.
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include <vector>

namespace GlBufferTest {

class GlBuffers : public GlTest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create();
        g_gl.glGenVertexArrays(1, &m_array);
        g_gl.glBindVertexArray(m_array);
        Context()->bufferActiveArray = m_array;
        m_allocator = GlBufferAllocatorCreate();
    }
    void TearDown() override {
        GlBufferAllocatorDestroy(m_allocator);
        g_gl.glBindVertexArray(0);
        g_gl.glDeleteVertexArrays(1, &m_array);
        Context()->bufferActiveArray = 0;
        GlDeviceTest::TearDown();
    }
    GlBufferAlloc* Alloc(bool vertex, uint32_t stride, uint32_t count, bool oneFrame = false) {
        return GlBufferAllocAlloc(Context(), m_allocator, vertex, stride, count, oneFrame);
    }
    void EndFrames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            GlBufferAllocatorEndFrame(m_allocator);
    }

    GLuint m_array = 0;
    GlBufferAllocator* m_allocator = nullptr;
};

TEST_F(GlBuffers, SmallRequestsShareBuffersLargeOnesGetTheirOwn) {
    struct Case {
        bool vertex;
        uint32_t bytes;
        uint32_t bufferSize;
    } cases[] = {
        {true, 174761, GL_BUFFER_SHARED_SIZE},
        {true, 174762, 174762},
        {false, 174760, GL_BUFFER_SHARED_SIZE},
        {false, 174762, 174762},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        GlBufferAlloc* alloc = Alloc(c.vertex, c.vertex ? 1 : 2, c.vertex ? c.bytes : c.bytes / 2);
        ASSERT_NE(alloc, nullptr);
        ASSERT_NE(alloc->buffer, nullptr);
        EXPECT_EQ(alloc->buffer->size, c.bufferSize);
        EXPECT_EQ(alloc->buffer->target, GLenum(c.vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER));
        EXPECT_EQ(alloc->offset, 0u);
        EXPECT_EQ(alloc->guardValue, GL_BUFFER_GUARD_VALUE);
    }
    // Vertices and indices never share, nor static and one-frame memory.
    GlBufferAlloc* a = Alloc(true, 4, 10);
    GlBufferAlloc* b = Alloc(false, 2, 10);
    GlBufferAlloc* c = Alloc(true, 4, 10, true);
    EXPECT_NE(a->buffer, b->buffer);
    EXPECT_NE(a->buffer, c->buffer);
}

TEST_F(GlBuffers, AllocationsStartOnAMultipleOfTheirStride) {
    GlBufferAlloc* first = Alloc(true, 4, 25);  // 100 bytes
    GlBufferAlloc* second = Alloc(true, 36, 10);
    ASSERT_EQ(first->buffer, second->buffer);
    EXPECT_EQ(second->offset, 108u);
    EXPECT_EQ(second->reserved, 360u + 8u);
    EXPECT_EQ(second->buffer->fill, 468u);
    EXPECT_EQ(second->buffer->live, 100u + 368u);
    uint32_t start = 0, count = 0;
    GlBufferAllocGetRange(second, &start, &count);
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(count, 10u);
    // A request that no longer fits goes to a new shared buffer at the head of the list.
    GlBufferAlloc* big = Alloc(true, 1, GL_BUFFER_SHARED_SIZE - 400);
    EXPECT_NE(big->buffer, first->buffer);
    GlBufferAlloc* small = Alloc(true, 4, 1);
    EXPECT_EQ(small->buffer, first->buffer);  // the new buffer is full; the first has room
}

TEST_F(GlBuffers, IdleBuffersSurvive600FramesAndGoAt601) {
    GlBufferAlloc* alloc = Alloc(true, 4, 10);
    GlBufferAllocTouch(m_allocator, alloc);  // drawn in frame 1
    EndFrames(601);                          // the end of frame 601: 600 frames idle
    ASSERT_NE(alloc->buffer, nullptr);
    EndFrames(1);
    EXPECT_EQ(alloc->buffer, nullptr);
    // The record stays until its owner lets it go.
    EXPECT_EQ(alloc->guardValue, GL_BUFFER_GUARD_VALUE);
    GlBufferAllocRetire(m_allocator, alloc);
    EndFrames(1);
}

TEST_F(GlBuffers, MostlyEmptyStaticBuffersAreCompacted) {
    for (uint32_t liveBytes : {60000u, 65536u}) {
        SCOPED_TRACE(liveBytes);
        GlBufferAlloc* kept = Alloc(true, 1, liveBytes);
        GlBufferAlloc* gone = Alloc(true, 1, 200000 - liveBytes);
        ASSERT_EQ(kept->buffer, gone->buffer);
        GlBuffer* buffer = kept->buffer;
        GlBufferAllocTouch(m_allocator, kept);
        GlBufferAllocRetire(m_allocator, gone);
        EndFrames(1);
        if (liveBytes < 65536) {
            EXPECT_EQ(kept->buffer, nullptr);
            EXPECT_EQ(buffer->fill, 0u);
            EXPECT_EQ(buffer->memory, nullptr);
        } else {
            EXPECT_EQ(kept->buffer, buffer);
            EXPECT_EQ(buffer->fill, 200000u);
            EXPECT_EQ(buffer->live, 65536u);
        }
        GlBufferAllocRetire(m_allocator, kept);
        EndFrames(1);
    }
}

TEST_F(GlBuffers, OneFrameMemoryIsFreedAndItsBuffersReused) {
    GlBufferAlloc* dedicated = Alloc(true, 1, 200000, true);
    GlBuffer* own = dedicated->buffer;
    GlBufferAlloc* shared = Alloc(false, 2, 100, true);
    GlBuffer* sharedBuffer = shared->buffer;
    EXPECT_TRUE(sharedBuffer->dynamic);
    GlBufferAllocTouch(m_allocator, shared);
    EndFrames(1);
    // The dedicated buffer went with its only allocation; the shared one is empty again.
    for (GlBuffer* b = m_allocator->buffers.Head(); b; b = m_allocator->buffers.Next(b))
        EXPECT_NE(b, own);
    EXPECT_EQ(sharedBuffer->fill, 0u);
    EXPECT_EQ(sharedBuffer->live, 0u);
    EXPECT_EQ(Alloc(false, 2, 100, true)->buffer, sharedBuffer);
    EXPECT_EQ(Alloc(false, 2, 100, true)->offset, 200u);
}

TEST_F(GlBuffers, UploadsReachGlAndDedicatedStaticCopiesAreDropped) {
    auto getSubData = GlTest::Fn<void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield)>("glMapBufferRange");
    auto unmap = GlTest::Fn<GLboolean (*)(GLenum)>("glUnmapBuffer");
    GlBufferAlloc* a = Alloc(true, 4, 4);
    GlBufferAlloc* b = Alloc(true, 4, 4);
    const uint32_t words[4] = {1, 2, 3, 0xDEADBEEF};
    std::memcpy(GlBufferAllocWrite(m_allocator, b), words, 16);
    GlBufferAllocUpload(b);
    EXPECT_NE(b->buffer->memory, nullptr);  // shared copies stay for later sub-allocations
    const auto* mapped =
        static_cast<const uint32_t*>(getSubData(GL_ARRAY_BUFFER, GLintptr(b->offset), 16, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(mapped, mapped + 4), std::vector<uint32_t>(words, words + 4));
    unmap(GL_ARRAY_BUFFER);
    EXPECT_EQ(b->offset, a->offset + 16u);

    std::vector<uint8_t> big(200000, 0x5A);
    GlBufferAlloc* dedicated = Alloc(true, 1, 200000);
    std::memcpy(GlBufferAllocWrite(m_allocator, dedicated), big.data(), big.size());
    GlBufferAllocUpload(dedicated);
    EXPECT_EQ(dedicated->buffer->memory, nullptr);
    const auto* last = static_cast<const uint8_t*>(getSubData(GL_ARRAY_BUFFER, 199999, 1, GL_MAP_READ_BIT));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, 0x5A);
    unmap(GL_ARRAY_BUFFER);
    // Writing again makes a new copy.
    EXPECT_NE(GlBufferAllocWrite(m_allocator, dedicated), nullptr);
}

TEST_F(GlBuffers, FreedOrMisalignedRecordsAreCaught) {
    GlBufferAlloc* alloc = Alloc(false, 2, 6);
    uint32_t first = 0, count = 0;
    alloc->offset = 3;
    EXPECT_ASSERT(GlBufferAllocGetRange(alloc, &first, &count), "(alloc->offset % alloc->stride) == 0");
    alloc->offset = 0;
    alloc->guardValue = GL_BUFFER_GUARD_FREED;
    EXPECT_ASSERT(GlBufferAllocGetRange(alloc, &first, &count), "alloc->guardValue == BUFFER_GUARD_VALUE");
    alloc->guardValue = GL_BUFFER_GUARD_VALUE;
}

}  // namespace GlBufferTest
