#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"

#include "Base/Os/Assert.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFvf.h"

#include <vector>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;

// Opens a windowed device on the "modern" profile and closes it again, giving the tests its
// context and allocator.
class BufferDevice {
public:
    BufferDevice() : m_scope(D3dFindProfile("modern")) {
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        EXPECT_NE(nullptr, device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        EXPECT_TRUE(GrDeviceValidate(device));
        c = ContextOf(device);
        // Fetched once the device has been validated. The lock counters are cleared last, so locks
        // made while opening do not count.
        al = DxBufferGetAllocator(c);
        *D3dGetLockStats() = D3dLockStats{};
    }
    ~BufferDevice() { CloseDevice(device); }
    // Ends n frames on the allocator alone, without drawing, to let buffers age.
    void EndFrames(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            DxBufferEndFrame(c);
    }

    HGrDevice device = nullptr;
    Dx9Context* c = nullptr;
    DxBufferAllocator* al = nullptr;

private:
    // Set up before the constructor's body creates the device, and destroyed after the
    // destructor's body has closed it, so the profile is in force for the device's whole life.
    CProfileScope m_scope;
};

TEST(Dx9Buffer, LargeRequestsGetTheirOwnBufferAndStridesAlign) {
    BufferDevice d;
    // The pair sits on the boundary: 174,761 bytes still go to a shared buffer, one byte more gets
    // a buffer of exactly its own size.
    DxBufferAlloc* shared = DxBufferAllocate(d.al, d.c, true, 1, 174761, false);
    DxBufferAlloc* own = DxBufferAllocate(d.al, d.c, true, 2, 87381, false);  // 174,762 bytes
    ASSERT_TRUE(shared && own);
    EXPECT_EQ(DX_BUFFER_SIZE, shared->buffer->size);
    EXPECT_EQ(174762u, own->buffer->size);
    EXPECT_EQ(0u, own->offset);

    DxBufferAlloc* a = DxBufferAllocate(d.al, d.c, false, 24, 1, true);
    // Draws address elements by number, so an offset must be a multiple of the stride. The first
    // allocation ends at 24 and the next multiple of 28 is 28; the 4 bytes skipped are charged to
    // this one, making 32. Its first element is then 28 / 28 = 1.
    DxBufferAlloc* b = DxBufferAllocate(d.al, d.c, false, 28, 1, true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->buffer, b->buffer);
    EXPECT_EQ(0u, a->offset);
    EXPECT_EQ(28u, b->offset);
    EXPECT_EQ(32u, b->bytes);
    uint32_t first = 0;
    uint32_t count = 0;
    DxBufferGetRange(b, &first, &count);
    EXPECT_EQ(1u, first);
    EXPECT_EQ(1u, count);
    // Static and dynamic allocations never share a buffer.
    EXPECT_NE(shared->buffer, DxBufferAllocate(d.al, d.c, true, 4, 4, true)->buffer);
}

TEST(Dx9Buffer, DynamicLocksDiscardOncePerFrameAndNeverOverwriteInUse) {
    BufferDevice d;
    // Each frame takes 32 x (100 + 150 + 200 + 250 + 300) = 32,000 bytes, so without the discard a
    // 256 KB buffer would run full in the ninth frame.
    for (uint32_t frame = 0; frame < 1000; ++frame) {
        const uint32_t discards = D3dGetLockStats()->discards;
        for (uint32_t i = 0; i < 5; ++i) {
            DxBufferAlloc* a = DxBufferAllocate(d.al, d.c, true, 32, 100 + 50 * i, true);
            ASSERT_NE(nullptr, a);
            ASSERT_NE(nullptr, DxBufferLock(d.al, d.c, a)) << frame;
            // Only the first lock of a frame discards, which hands back fresh memory while the GPU
            // may still read the old. Later ones promise not to overwrite what was already handed
            // out, so they need not wait.
            EXPECT_EQ(i ? D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK : D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK,
                      D3dGetLockStats()->lastFlags);
            DxBufferUnlock(a);
            DxBufferTouch(d.al, a);
        }
        ASSERT_EQ(discards + 1, D3dGetLockStats()->discards) << frame;
        d.EndFrames(1);
    }
    EXPECT_EQ(0u, D3dGetLockStats()->violations);
    // Adapters that mishandle lock hints get none.
    d.c->adapter.compat |= DX_COMPAT_PLAIN_LOCKS;
    DxBufferAlloc* a = DxBufferAllocate(d.al, d.c, true, 32, 10, true);
    ASSERT_NE(nullptr, DxBufferLock(d.al, d.c, a));
    EXPECT_EQ(0u, D3dGetLockStats()->lastFlags);
    DxBufferUnlock(a);
}

TEST(Dx9Buffer, EndOfFrameReleasesFreesIdleBuffersAndCompactsMostlyDeadOnes) {
    BufferDevice d;
    // Pending dedicated memory goes at once.
    const uint32_t live = D3dLiveObjects();
    // 4 x 50,000 is 200,000 bytes, past the limit for sharing, so one more live object appears.
    // Once retired, it goes at the next end of frame with no idle wait.
    DxBufferAlloc* big = DxBufferAllocate(d.al, d.c, true, 4, 50000, false);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(live + 1, D3dLiveObjects());
    DxBufferAllocRetire(d.al, big);
    d.EndFrames(1);
    EXPECT_EQ(live, D3dLiveObjects());

    // 200 KB handed out of 256, 60 KB of it still live: compacted, the survivors lose the buffer.
    std::vector<DxBufferAlloc*> kept;
    // Twenty allocations of 10,240 bytes; the first six stay live and fourteen are retired.
    for (uint32_t i = 0; i < 20; ++i) {
        DxBufferAlloc* a = DxBufferAllocate(d.al, d.c, true, 1024, 10, false);
        ASSERT_NE(nullptr, a);
        DxBufferTouch(d.al, a);
        if (i < 6)
            kept.push_back(a);
        else
            DxBufferAllocRetire(d.al, a);
    }
    DxBuffer* buffer = kept[0]->buffer;
    d.EndFrames(1);
    // A null buffer is how an owner learns that its contents are gone and must be allocated and
    // filled again.
    for (DxBufferAlloc* a : kept)
        EXPECT_EQ(nullptr, a->buffer);
    // Compaction rewinds the buffer instead of releasing it, which is why the next allocation
    // below lands in the same one.
    EXPECT_EQ(0u, buffer->writePos);

    // Below the compaction line the survivors stay. Bound in frame 1, the buffer lives through
    // the end of frame 601 and is gone at the end of frame 602.
    DxBufferAlloc* s = DxBufferAllocate(d.al, d.c, true, 1024, 10, false);
    DxBufferTouch(d.al, s);
    ASSERT_EQ(buffer, s->buffer);
    const uint32_t bound = d.al->frame;
    d.EndFrames(DX_BUFFER_IDLE_FRAMES + 1);
    EXPECT_EQ(buffer, s->buffer) << d.al->frame - bound;
    d.EndFrames(1);
    // The check reads the allocation and not the saved buffer pointer, since the buffer itself has
    // been released by now.
    EXPECT_EQ(nullptr, s->buffer);
}

// Faults are planted one at a time and mended before the next, because an earlier assert would
// otherwise fire first and hide the one under test.
TEST(Dx9Buffer, ReleasedOrBrokenAllocationsAreCaughtByTheirGuards) {
    BufferDevice d;
    DxBufferAlloc* vertices = DxBufferAllocate(d.al, d.c, true, 12, 3, false);
    DxBufferAlloc* indices = DxBufferAllocate(d.al, d.c, false, 2, 3, false);
    ASSERT_TRUE(vertices && indices);
    EXPECT_EQ(BUFFER_GUARD_VALUE, vertices->guardValue);
    EXPECT_EQ(0xBFFBB0F0u, BUFFER_GUARD_VALUE);
    EXPECT_EQ(0xDEADBEEFu, BUFFER_GUARD_FREED);
    // SetStream insists on a vertex format, so a valid one is needed before the other faults can
    // be reached.
    vertices->fvf = DxFvfFromGrFvf(GR_FVF_POSITION);
    uint32_t first = 0;
    uint32_t count = 0;
    // A record that went through the end of a frame carries the released guard.
    indices->guardValue = BUFFER_GUARD_FREED;
    EXPECT_ASSERT(DxBufferGetRange(indices, &first, &count), "alloc->guardValue == BUFFER_GUARD_VALUE");
    EXPECT_ASSERT(DxBufferSetIndices(d.c, indices), "indexAlloc->guardValue == BUFFER_GUARD_VALUE");
    EXPECT_ASSERT(DxBufferAllocRetire(d.al, indices), "alloc->guardValue == BUFFER_GUARD_VALUE");
    indices->guardValue = BUFFER_GUARD_VALUE;
    vertices->offset = 5;
    EXPECT_ASSERT(DxBufferGetRange(vertices, &first, &count), "(alloc->offset % alloc->stride) == 0");
    vertices->offset = 0;
    // Three vertices of 12 bytes use 36; 35 leaves a remainder of 11.
    vertices->used = 35;
    EXPECT_ASSERT(DxBufferGetRange(vertices, &first, &count), "(alloc->used % alloc->stride) == 0");
    vertices->used = 36;
    vertices->fvf = 0;
    EXPECT_ASSERT(DxBufferSetStream(d.c, vertices), "alloc->fvf");
    EXPECT_ASSERT(DxBufferSetStream(d.c, indices), "vertexBuffer->vertex");
    vertices->fvf = DxFvfFromGrFvf(GR_FVF_POSITION);
    EXPECT_ASSERT(DxBufferSetIndices(d.c, vertices), "indexBuffer->index");
    DxBuffer* buffer = vertices->buffer;
    vertices->buffer = nullptr;
    EXPECT_ASSERT(DxBufferLock(d.al, d.c, vertices), "buffer");
    EXPECT_ASSERT(DxBufferSetStream(d.c, vertices), "vertexBuffer");
    vertices->buffer = buffer;
    EXPECT_ASSERT(DxBufferLock(d.al, d.c, nullptr), "alloc");
    d.c->drawInBatch = true;
    EXPECT_ASSERT(DxBufferDestroy(d.c), "!context->drawInBatch");
    // Put back before BufferDevice closes the device.
    d.c->drawInBatch = false;
}

TEST(Dx9Buffer, CreationRetriesAfterAnEvictThenInSystemMemoryButNotAfterAnInternalError) {
    BufferDevice d;
    // An internal driver error is no shortage of memory: nothing is evicted or retried, and the
    // context is marked for a reset instead.
    D3dFailCall("CreateVertexBuffer", 1, D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(nullptr, DxBufferAllocate(d.al, d.c, true, 4, 4, false));
    EXPECT_TRUE(d.c->resetPending);
    EXPECT_EQ(0u, D3dCallCount("EvictManagedResources"));
    // Cleared by hand so that the check further down speaks only for the out-of-memory path.
    d.c->resetPending = false;

    D3dResetStats();
    D3dFailCall("CreateVertexBuffer", 1, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_NE(nullptr, DxBufferAllocate(d.al, d.c, true, 4, 4, false));
    EXPECT_EQ(1u, D3dCallCount("EvictManagedResources"));
    EXPECT_EQ(2u, D3dCallCount("CreateVertexBuffer"));

    D3dResetStats();
    // The three attempts are the plain one, the one after the evict and the one in system memory.
    // When all fail for want of video memory the caller gets null, and no reset is asked for.
    for (uint32_t n = 1; n <= 3; ++n)
        D3dFailCall("CreateIndexBuffer", n, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(nullptr, DxBufferAllocate(d.al, d.c, false, 2, 3, false));
    EXPECT_EQ(3u, D3dCallCount("CreateIndexBuffer"));
    EXPECT_FALSE(d.c->resetPending);
    D3dResetStats();
    D3dFailCall("CreateIndexBuffer", 1, D3DERR_OUTOFVIDEOMEMORY);
    D3dFailCall("CreateIndexBuffer", 2, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_NE(nullptr, DxBufferAllocate(d.al, d.c, false, 2, 3, false));  // in system memory
}

TEST(Dx9BufferDeathTest, ABufferRefusedForWantOfMemoryEndsTheProgramAsAnyAllocationWould) {
    BufferDevice d;
    // The statement runs in a child process, so neither the removed hook nor the planted failures
    // reach the tests after it. E_OUTOFMEMORY differs from D3DERR_OUTOFVIDEOMEMORY above: three of
    // them end the program with code 1 where the other returned null.
    EXPECT_EXIT(
        {
            AssertSetHook(nullptr);
            for (uint32_t n = 1; n <= 3; ++n)
                D3dFailCall("CreateVertexBuffer", n, E_OUTOFMEMORY);
            DxBufferAllocate(d.al, d.c, true, 4, 4, false);
        },
        ::testing::ExitedWithCode(1), "Out of memory");
}

TEST(Dx9Buffer, SkinningOnTheCpuFollowsTheHighestGroupOfAllVertices) {
    // Position and group: 16 bytes a vertex. Group 70 first, 3 last: the palette of 67 cannot
    // hold 70, so the CPU skins though the last vertex alone would fit.
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1);
    std::vector<uint8_t> vertices(3 * GrFvfGetVertexSize(fvf), 0);
    const uint8_t groups[3] = {70, 5, 3};
    // The group is the byte at offset 12, right after the three position floats.
    for (uint32_t i = 0; i < 3; ++i)
        vertices[i * GrFvfGetVertexSize(fvf) + 12] = groups[i];
    EXPECT_EQ(70u, DxBufferHighestGroup(vertices.data(), fvf, 3));
    // A format without groups answers 0 and reads no group bytes from the vertices.
    EXPECT_EQ(0u, DxBufferHighestGroup(vertices.data(), GR_FVF_POSITION, 3));

    Dx9Context c{};
    // A palette of 67 holds groups 0 to 66. Group 70 therefore goes to the CPU and loses the group
    // field from its format, while 66, the last that fits, keeps the format unchanged.
    c.boneLimit = 67;
    bool software = false;
    EXPECT_EQ(GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), DxBufferGeosetFormat(&c, fvf, 0, 70, &software));
    EXPECT_TRUE(software);
    EXPECT_EQ(fvf, DxBufferGeosetFormat(&c, fvf, 0, 66, &software));
    EXPECT_FALSE(software);
    c.adapter.compat = DX_COMPAT_SOFTWARE_SKINNING;
    // The adapter flag forces CPU skinning even for group 0, which the palette could hold.
    DxBufferGeosetFormat(&c, fvf, 0, 0, &software);
    EXPECT_TRUE(software);

    // Lit shaders add normals unless the vertices carry colours; tangent-frame shaders pack them.
    c.adapter.compat = 0;
    // In these values 0x4 is the normal and 0x8 the colour: 0x101 becomes 0x105 when lit, 0x109
    // stays as it is, and a shader that demands normals turns it into 0x10D. The packed frame,
    // 0x40, replaces the bits 0x34, so 0x135 becomes 0x141.
    const struct {
        uint32_t source;
        uint32_t shader;
        uint32_t want;
    } formats[] = {
        {0x101, DX_SHADER_LIT, 0x105},
        {0x109, DX_SHADER_LIT, 0x109},
        {0x109, DX_SHADER_NEEDS_NORMAL, 0x10D},
        {0x135, DX_SHADER_TANGENT_FRAME, 0x141},
        {0x101, DX_SHADER_TANGENT_FRAME, 0x141},
        {0x141, DX_SHADER_TANGENT_FRAME, 0x141},  // an already packed frame stays
    };
    for (const auto& f : formats)
        EXPECT_EQ(f.want, DxBufferGeosetFormat(&c, f.source, f.shader, 0, &software)) << std::hex << f.source;
}

}  // namespace
