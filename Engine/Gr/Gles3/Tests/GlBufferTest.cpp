// Vertex and index memory on Mesa: placement in shared and dedicated buffers, padding to the
// stride, one-frame allocations, idle retirement, compaction and uploads read back from GL.
#include "Engine/Gr/Gles3/GlBuffer.h"
#include "Engine/Gr/Gles3/Tests/GlTesting.h"

#include "Engine/Gr/GrTransform.h"

#include <cstring>
#include <vector>

namespace GlBufferTest {

// Drives the vertex and index allocator on a real GL device, then the geoset path built on it. The
// first fixture owns a private allocator and steps its frames by hand, since idle retirement,
// compaction and one-frame release show up when a frame ends. The second replaces the core's
// callbacks with fakes that serve one mesh, and counts glBufferSubData calls to tell cached draws
// from converted ones. Between them, a table test covers the choice of vertex format, which needs
// no device.
class GlBuffers : public GlTest::GlDeviceTest {
protected:
    // In GL ES 3 the element array binding belongs to the bound vertex array, so the fixture makes
    // one of its own. The context's record is set to the same name to agree with what GL has
    // bound.
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create();
        g_gl.glGenVertexArrays(1, &m_array);
        g_gl.glBindVertexArray(m_array);
        Context()->bufferActiveArray = m_array;
        m_allocator = GlBufferAllocatorCreate();
    }
    // The allocator goes first, while the base fixture's device still stands.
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
    // Ends frames with no draws between them, so allocations that are not touched grow idle.
    void EndFrames(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            GlBufferAllocatorEndFrame(m_allocator);
    }

    GLuint m_array = 0;
    GlBufferAllocator* m_allocator = nullptr;
};

// The boundary lies between 174761 and 174762 bytes: the first still shares, the second gets a
// buffer of exactly its own size.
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
        // Stride 1 lets vertices hit any byte count. Indices take 2 bytes each, so their sizes
        // must be even: 174760 bytes are 87380 indices.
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
    // The first allocation ends at byte 100; the next multiple of 36 is 3 * 36 = 108.
    EXPECT_EQ(second->offset, 108u);
    // The 8 bytes skipped to reach 108 are charged to the allocation that needed them, so live
    // bytes add up to the fill: 100 + 368 = 468.
    EXPECT_EQ(second->reserved, 360u + 8u);
    EXPECT_EQ(second->buffer->fill, 468u);
    EXPECT_EQ(second->buffer->live, 100u + 368u);
    uint32_t start = 0, count = 0;
    GlBufferAllocGetRange(second, &start, &count);
    // The range is in strides, not bytes: 108 / 36 = 3 is the first vertex a draw would pass.
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(count, 10u);
    // A request that no longer fits goes to a new shared buffer at the head of the list.
    GlBufferAlloc* big = Alloc(true, 1, GL_BUFFER_SHARED_SIZE - 400);
    // 468 bytes are already filled, so this request would overrun the first buffer by 68 bytes.
    EXPECT_NE(big->buffer, first->buffer);
    GlBufferAlloc* small = Alloc(true, 4, 1);
    EXPECT_EQ(small->buffer, first->buffer);  // the new buffer is full; the first has room
}

// The limit is exact: the touch counts for frame 1, so the end of frame 601 makes 600 idle frames
// and keeps the buffer, and the end of frame 602 takes it.
TEST_F(GlBuffers, IdleBuffersSurvive600FramesAndGoAt601) {
    GlBufferAlloc* alloc = Alloc(true, 4, 10);
    GlBufferAllocTouch(m_allocator, alloc);  // drawn in frame 1
    EndFrames(601);                          // the end of frame 601: 600 frames idle
    ASSERT_NE(alloc->buffer, nullptr);
    EndFrames(1);
    EXPECT_EQ(alloc->buffer, nullptr);
    // The record stays until its owner lets it go.
    EXPECT_EQ(alloc->guardValue, GL_BUFFER_GUARD_VALUE);
    // Retiring has to work on a record whose buffer is already gone.
    GlBufferAllocRetire(m_allocator, alloc);
    EndFrames(1);
}

// Each round fills 200000 bytes of one shared buffer and retires all but the kept part. The limit
// is strict: 60000 live bytes give the buffer up, exactly 65536 keep it.
TEST_F(GlBuffers, MostlyEmptyStaticBuffersAreCompacted) {
    for (uint32_t liveBytes : {60000u, 65536u}) {
        SCOPED_TRACE(liveBytes);
        GlBufferAlloc* kept = Alloc(true, 1, liveBytes);
        GlBufferAlloc* gone = Alloc(true, 1, 200000 - liveBytes);
        ASSERT_EQ(kept->buffer, gone->buffer);
        // Held separately because compaction clears kept->buffer, while the buffer object itself
        // lives on, emptied.
        GlBuffer* buffer = kept->buffer;
        // Used in this very frame, so losing its buffer cannot come from the idle limit.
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
        // Empties the round's memory so that the next size starts without leftovers.
        GlBufferAllocRetire(m_allocator, kept);
        EndFrames(1);
    }
}

TEST_F(GlBuffers, OneFrameMemoryIsFreedAndItsBuffersReused) {
    GlBufferAlloc* dedicated = Alloc(true, 1, 200000, true);
    // Buffer pointers are taken before the frame ends, and the checks after it read no one-frame
    // record. This one is only compared, never followed, as its buffer is expected to be gone.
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
    // The call on the line before took bytes 0 to 199 (100 indices of 2 bytes), so this one starts
    // at 200, which shows that filling began again at zero.
    EXPECT_EQ(Alloc(false, 2, 100, true)->offset, 200u);
}

TEST_F(GlBuffers, UploadsReachGlAndDedicatedStaticCopiesAreDropped) {
    // GL ES 3 has no glGetBufferSubData, so contents are read back by mapping the buffer for
    // reading.
    auto getSubData = GlTest::Fn<void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield)>("glMapBufferRange");
    auto unmap = GlTest::Fn<GLboolean (*)(GLenum)>("glUnmapBuffer");
    GlBufferAlloc* a = Alloc(true, 4, 4);
    GlBufferAlloc* b = Alloc(true, 4, 4);
    const uint32_t words[4] = {1, 2, 3, 0xDEADBEEF};
    std::memcpy(GlBufferAllocWrite(m_allocator, b), words, 16);
    GlBufferAllocUpload(b);
    EXPECT_NE(b->buffer->memory, nullptr);  // shared copies stay for later sub-allocations
    // Nothing is bound here: the read relies on the upload leaving its buffer bound to
    // GL_ARRAY_BUFFER.
    const auto* mapped =
        static_cast<const uint32_t*>(getSubData(GL_ARRAY_BUFFER, GLintptr(b->offset), 16, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(mapped, mapped + 4), std::vector<uint32_t>(words, words + 4));
    unmap(GL_ARRAY_BUFFER);
    // Four vertices of 4 bytes end at a multiple of the stride, so no padding comes between the
    // two.
    EXPECT_EQ(b->offset, a->offset + 16u);

    std::vector<uint8_t> big(200000, 0x5A);
    GlBufferAlloc* dedicated = Alloc(true, 1, 200000);
    std::memcpy(GlBufferAllocWrite(m_allocator, dedicated), big.data(), big.size());
    GlBufferAllocUpload(dedicated);
    EXPECT_EQ(dedicated->buffer->memory, nullptr);
    // Reading the last byte, 199999, shows that the upload reached the end of the buffer.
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
    // Byte 3 is no multiple of the 2-byte stride, so it names no whole index.
    alloc->offset = 3;
    EXPECT_ASSERT(GlBufferAllocGetRange(alloc, &first, &count), "(alloc->offset % alloc->stride) == 0");
    // Each check breaks one thing only, so the offset is mended before the guard is spoiled.
    alloc->offset = 0;
    alloc->guardValue = GL_BUFFER_GUARD_FREED;
    EXPECT_ASSERT(GlBufferAllocGetRange(alloc, &first, &count), "alloc->guardValue == BUFFER_GUARD_VALUE");
    // The record must look live again before TearDown destroys the allocator that holds it.
    alloc->guardValue = GL_BUFFER_GUARD_VALUE;
}

TEST(GlGeosetFormat, PassFlagsAndBonesDecideTheFormat) {
    constexpr uint32_t P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE;
    constexpr uint32_t F = GR_FVF_TANGENT_FRAME, PARTS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    // Lighting adds a normal only when the source has neither normal nor diffuse, while
    // GL_PASS_NEEDS_NORMAL adds it beside diffuse too. A tangent frame pass swaps the three
    // separate vectors for the packed frame, yet a lone normal beside an existing frame stays.
    // With a limit of 67, highest group 66 keeps the group field; 67 drops it and turns on CPU
    // skinning.
    const struct {
        uint32_t source, passFlags, highest, expected;
        bool skinned;
    } cases[] = {
        {P, 0, 0, P, false},
        {P, GL_PASS_LIT, 0, P | N, false},
        {P | D, GL_PASS_LIT, 0, P | D, false},
        {P | D, GL_PASS_NEEDS_NORMAL, 0, P | D | N, false},
        {P, GL_PASS_TANGENT_FRAME, 0, P | F, false},
        {P | PARTS, GL_PASS_TANGENT_FRAME, 0, P | F, false},
        {P | PARTS | F, GL_PASS_TANGENT_FRAME, 0, P | F, false},
        {P | F | N, GL_PASS_TANGENT_FRAME, 0, P | F | N, false},
        {P | G, 0, 66, P | G, false},
        {P | G, 0, 67, P, true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the case fails if the function leaves
        // it unwritten.
        bool skinned = !c.skinned;
        EXPECT_EQ(GlBufferGeosetFormat(c.source, c.passFlags, c.highest, 67, &skinned), c.expected)
            << c.source;
        EXPECT_EQ(skinned, c.skinned) << c.source;
    }
}

// A core that answers one geoset of positions with groups.
struct FakeGeoset {
    std::vector<float> vertices;  // x, y, z, group bits per vertex
    std::vector<uint16_t> indices;
    uint32_t setBits = 0;
    uint32_t perf[16] = {};
};
FakeGeoset s_geoset;
std::vector<GrMatrix> s_palette;

// The fakes ignore the id and lend pointers into s_geoset, so what they hand out lasts only until
// the mesh is next changed.
void FakeIndices(uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* vertexCount) {
    *count = uint32_t(s_geoset.indices.size());
    *indices = s_geoset.indices.data();
    *vertexCount = uint32_t(s_geoset.vertices.size() / 4);
}
void FakeVertices(uint32_t, uint32_t* count, const void** vertices, uint32_t* fvf) {
    *count = uint32_t(s_geoset.vertices.size() / 4);
    *vertices = s_geoset.vertices.data();
    *fvf = GR_FVF_POSITION | GR_FVF_GROUP;
}
void FakeSetBit(uint32_t, uint32_t type, uint32_t) {
    if (type == DDI_ID_GEOSET)
        ++s_geoset.setBits;
}
void FakePerf(uint32_t counter, uint32_t value) {
    if (counter < 16)
        s_geoset.perf[counter] += value;
}
// Lends the palette without a count. SetUp gives it 256 identity matrices, one for each value a
// group's low byte can take.
void FakeMatrices(uint32_t, uint32_t, const GrMatrix** out) {
    *out = s_palette.data();
}

uint32_t s_uploads;
PFNGLBUFFERSUBDATAPROC s_realSubData;
void CountSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    ++s_uploads;
    s_realSubData(target, offset, size, data);
}

class GlGeosets : public GlTest::GlDeviceTest {
protected:
    // The callback table is saved after Create and before the fakes go in, so TearDown puts back
    // exactly what the device ran with. The upload counter is hooked last and leaves out any
    // uploads Create makes.
    void SetUp() override {
        GlDeviceTest::SetUp();
        Create();
        std::memcpy(m_savedCore, g_glCoreCallbacks, sizeof(m_savedCore));
        g_glCoreCallbacks[GR_CORE_GEOSET_GET_INDICES] = reinterpret_cast<GrCoreProc>(&FakeIndices);
        g_glCoreCallbacks[GR_CORE_GEOSET_GET_VERTICES] = reinterpret_cast<GrCoreProc>(&FakeVertices);
        g_glCoreCallbacks[GR_CORE_ID_SET_BIT] = reinterpret_cast<GrCoreProc>(&FakeSetBit);
        g_glCoreCallbacks[GR_CORE_PERF_ADD_COUNTER] = reinterpret_cast<GrCoreProc>(&FakePerf);
        g_glCoreCallbacks[GR_CORE_MODEL_GET_MATRICES] = reinterpret_cast<GrCoreProc>(&FakeMatrices);
        s_palette.resize(256);
        for (GrMatrix& m : s_palette)
            GrMatrixSetIdentity(&m);
        s_geoset = {};
        s_uploads = 0;
        s_realSubData = g_gl.glBufferSubData;
        g_gl.glBufferSubData = &CountSubData;
    }
    void TearDown() override {
        g_gl.glBufferSubData = s_realSubData;
        std::memcpy(g_glCoreCallbacks, m_savedCore, sizeof(m_savedCore));
        GlDeviceTest::TearDown();
    }
    // Vertex i sits at x = i, with z = 0 where none is given. The group word is copied bit for bit
    // into the fourth float, since a conversion would change its low byte. Memory cached from an
    // earlier mesh is not dropped here.
    static void Mesh(const std::vector<uint32_t>& groups, const std::vector<float>& z = {}) {
        s_geoset.vertices.clear();
        for (size_t i = 0; i < groups.size(); ++i) {
            float group;
            std::memcpy(&group, &groups[i], 4);
            s_geoset.vertices.insert(s_geoset.vertices.end(), {float(i), 0, i < z.size() ? z[i] : 0, group});
        }
    }
    // Prepares and binds geoset 3, the id the destroy calls in these tests name. Without flags or
    // planes the triangles keep their order.
    GlPrepared Prepare(uint32_t drawFlags = 0, const float (*planes)[4] = nullptr) {
        GlPrepared out{};
        EXPECT_TRUE(GlBufferPrepareGeoset(Context(), 0, {1, 0, 3, drawFlags, planes}, &out));
        GlBufferBindGeoset(Context(), 3, out.vertex, out.index);
        return out;
    }
    void EndFrame() { GlBufferAllocatorEndFrame(Context()->bufferAllocator); }
    // Maps just the bytes in use at the allocation's offset, as the buffer may be shared, and
    // copies them out before unmapping ends the pointer's life.
    std::vector<uint16_t> ReadIndices(const GlBufferAlloc* alloc) {
        auto map = GlTest::Fn<void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield)>("glMapBufferRange");
        auto unmap = GlTest::Fn<GLboolean (*)(GLenum)>("glUnmapBuffer");
        g_gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, alloc->buffer->name);
        const auto* p = static_cast<const uint16_t*>(
            map(GL_ELEMENT_ARRAY_BUFFER, GLintptr(alloc->offset), GLsizeiptr(alloc->used), GL_MAP_READ_BIT));
        std::vector<uint16_t> out(p, p + alloc->used / 2);
        unmap(GL_ELEMENT_ARRAY_BUFFER);
        return out;
    }

    GrCoreProc m_savedCore[GR_CORE_CALLBACKS];
};

TEST_F(GlGeosets, AGeosetDrawnTwiceUploadsOnceAndStaysCached) {
    Mesh({0, 1, 2});
    s_geoset.indices = {0, 1, 2};
    const GlPrepared first = Prepare();
    EXPECT_FALSE(first.cpuSkinned);
    EXPECT_EQ(first.fvf, GR_FVF_POSITION | GR_FVF_GROUP);
    EXPECT_EQ(first.vertexCount, 3u);
    // One upload for the vertices and one for the indices.
    EXPECT_EQ(s_uploads, 2u);
    EXPECT_EQ(s_geoset.setBits, 1u);
    const GlPrepared second = Prepare();
    EXPECT_EQ(second.vertex, first.vertex);
    EXPECT_EQ(second.index, first.index);
    EndFrame();
    Prepare();
    EXPECT_EQ(s_uploads, 2u);
    // Three draws so far add 3 each, so the counter also rises for draws served from the cache.
    EXPECT_EQ(s_geoset.perf[14], 9u);

    // The core's destroy record for the geoset retires its memory: the next draw converts again.
    GlTest::Send(m_id, DDI_CMD_DESTROY_OBJECT, {DDI_ID_GEOSET, 3});
    EndFrame();
    Prepare();
    // Both halves were converted again: the 2 uploads from before plus 2 new ones.
    EXPECT_EQ(s_uploads, 4u);
}

TEST_F(GlGeosets, TheHighestGroupOfAnyVertexDecidesCpuSkinning) {
    // Skinned cases put 67 in different places, so looking at just the first or last vertex would
    // miss one. 0x142 has the low byte 0x42 = 66 and 0x143 has 0x43 = 67; the higher bits do not
    // count.
    const struct {
        const char* what;
        std::vector<uint32_t> groups;
        bool skinned;
    } cases[] = {
        {"66 everywhere", {66, 66, 66}, false},
        {"67 last", {0, 0, 67}, true},
        {"67 in the middle, 0 last", {0, 67, 0}, true},
        // The low byte of a group word picks the matrix, on the CPU and in the vertex shader.
        {"0x142 names entry 66", {0x142, 0, 0}, false},
        {"0x143 names entry 67", {0, 0x143, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh(c.groups);
        s_geoset.indices = {0, 1, 2};
        s_uploads = 0;
        const GlPrepared a = Prepare();
        EXPECT_EQ(a.cpuSkinned, c.skinned);
        // The skinned format loses its group field, as the matrices were already applied on the
        // CPU.
        EXPECT_EQ((a.fvf & GR_FVF_GROUP) == 0, c.skinned);
        EndFrame();
        Prepare();
        // Skinned vertices go up again every frame; the indices stay cached either way.
        EXPECT_EQ(s_uploads, c.skinned ? 3u : 2u);
        // Every case uses the same id, so without this the next one would be served the old mesh
        // from the cache.
        GlBufferDestroyGeoset(Context(), 3);
        EndFrame();
    }
    // Three skinned cases of 3 vertices, each drawn twice, make 18. The counter runs on over all
    // cases.
    EXPECT_EQ(s_geoset.perf[15], 3u * 3u * 2u);
}

TEST_F(GlGeosets, SortedTrianglesAreOrderedForEveryDraw) {
    Mesh({0, 0, 0, 0, 0, 0}, {1, 1, 1, 5, 5, 5});
    s_geoset.indices = {0, 1, 2, 3, 4, 5};
    // With this plane a vertex's distance is its z: 1 for the first triangle, 5 for the second.
    // The larger distance is drawn first, so 3, 4, 5 comes before 0, 1, 2.
    const float planes[1][4] = {{0, 0, 1, 0}};
    const GlPrepared sorted = Prepare(0x80000, planes);
    EXPECT_EQ(ReadIndices(sorted.index), (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
    const uint32_t uploads = s_uploads;
    Prepare(0x80000, planes);
    // The one extra upload is the index list; the vertices still come from the cache.
    EXPECT_EQ(s_uploads, uploads + 1) << "sorted indices are not cached";
    // A lone triangle stays as it is.
    Mesh({0, 0, 0}, {3, 2, 1});
    s_geoset.indices = {2, 1, 0};
    // Drops the six-vertex mesh cached under this id, so that the new one is read.
    GlBufferDestroyGeoset(Context(), 3);
    EndFrame();
    // The z values differ within the triangle, yet its three indices keep the order they were
    // given in.
    EXPECT_EQ(ReadIndices(Prepare(0x20000, planes).index), (std::vector<uint16_t>{2, 1, 0}));
}

}  // namespace GlBufferTest
