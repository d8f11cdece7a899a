// Draw validation and the draw log of the stand-in, and no-overwrite locks over drawn bytes.
#include "Platform/D3d9/Tests/D3d9TestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// 0x2 is a three-float position of 12 bytes and 0x40 a packed diffuse colour of 4, which gives the
// 16 that the stream's stride has to match.
constexpr uint32_t FVF_XYZ_DIFFUSE = 0x42;  // 16 bytes a vertex

// Every test starts inside an open scene with an FVF, 8 vertices (128 / 16) and 6 16-bit indices
// (12 / 2) bound. The limits in the case tables follow from these sizes, so resizing a buffer here
// means working them out again.
class D3dDraw : public D3dTest::D3dDeviceTest {
protected:
    void SetUp() override {
        Open("modern");
        // Dynamic, because the discard and no-overwrite locks of the last lock test are refused on
        // a static buffer.
        ASSERT_EQ(D3D_OK, m_device->CreateVertexBuffer(128, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &m_vertices,
                                                       nullptr));
        ASSERT_EQ(D3D_OK,
                  m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_indices, nullptr));
        uint16_t* indices = nullptr;
        ASSERT_EQ(D3D_OK, m_indices->Lock(0, 0, reinterpret_cast<void**>(&indices), 0));
        // Two triangles sharing the edge 1-2. The highest index is 3, so an indexed draw needs the
        // four vertices 0 to 3 after its base.
        const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(indices, quad, sizeof(quad));
        m_indices->Unlock();
        ASSERT_EQ(D3D_OK, m_device->SetFVF(FVF_XYZ_DIFFUSE));
        ASSERT_EQ(D3D_OK, m_device->SetStreamSource(0, m_vertices, 0, 16));
        ASSERT_EQ(D3D_OK, m_device->SetIndices(m_indices));
        ASSERT_EQ(D3D_OK, m_device->BeginScene());
    }
    void TearDown() override {
        // Null when a test has already given up its reference; a second Release would drop one the
        // test does not own.
        if (m_vertices)
            m_vertices->Release();
        m_indices->Release();
        D3dTest::D3dDeviceTest::TearDown();
    }
    // Needs at least one attempted draw, since back() has no meaning on an empty log. Refused
    // draws are logged too, so this is the latest attempt and not the latest success.
    const D3dDrawRec& LastDraw() { return D3dGetDeviceState(m_device)->draws.back(); }
    // A draw that was made has a null reason, which becomes "" here so that it compares equal to
    // the empty entries of the case table.
    std::string Refused() {
        const char* reason = LastDraw().refused;
        return reason ? reason : "";
    }

    IDirect3DVertexBuffer9* m_vertices = nullptr;
    IDirect3DIndexBuffer9* m_indices = nullptr;
};

TEST_F(D3dDraw, DrawsReadOnlyInsideTheirBuffersAndAreLogged) {
    struct Case {
        const char* what;
        bool indexed;
        uint32_t type;
        int32_t baseVertex;
        uint32_t minIndex, numVertices, start, primitives;
        const char* refused;  // "" for a draw that is made
    };
    // A list reads three vertices a triangle: from 5 it ends at 7, the last one, and from 6 it
    // would reach 8. A strip of 6 reads 6 + 2 = 8 vertices. Indexed, base 4 plus index 3 is vertex
    // 7, while base 5 reaches 8. The range is minIndex up to minIndex + numVertices - 1: 1 to 3
    // leaves out index 0, and 0 to 2 leaves out index 3. Two triangles from index 3 need indices 3
    // to 8 of a buffer that ends at 5.
    const Case cases[] = {
        {"two triangles", false, D3DPT_TRIANGLELIST, 0, 0, 0, 2, 2, ""},
        {"the last vertex", false, D3DPT_TRIANGLELIST, 0, 0, 0, 5, 1, ""},
        {"one past the last", false, D3DPT_TRIANGLELIST, 0, 0, 0, 6, 1, "vertices past the vertex buffer"},
        {"a strip", false, 5, 0, 0, 0, 0, 6, ""},
        {"an unknown type", false, 7, 0, 0, 0, 0, 1, "no primitives of a known type"},
        {"no primitives", false, D3DPT_TRIANGLELIST, 0, 0, 0, 0, 0, "no primitives of a known type"},
        {"an indexed quad", true, D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2, ""},
        {"moved by the base", true, D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2, ""},
        {"a range within the moved vertices", true, D3DPT_TRIANGLELIST, 2, 1, 3, 0, 2,
         "an index outside the vertex range"},
        {"a range short of an index", true, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2,
         "an index outside the vertex range"},
        {"a base past the buffer", true, D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2,
         "vertices past the vertex buffer"},
        {"indices past their buffer", true, D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2,
         "indices past the index buffer"},
    };
    uint32_t made = 0;
    for (const Case& c : cases) {
        const HRESULT hr = c.indexed ? m_device->DrawIndexedPrimitive(c.type, c.baseVertex, c.minIndex,
                                                                      c.numVertices, c.start, c.primitives)
                                     : m_device->DrawPrimitive(c.type, c.start, c.primitives);
        // An empty reason starts with the terminating zero, so *c.refused is false exactly for the
        // draws that should succeed.
        EXPECT_EQ(*c.refused ? D3DERR_INVALIDCALL : D3D_OK, hr) << c.what;
        EXPECT_EQ(c.refused, Refused()) << c.what;
        EXPECT_STREQ(c.indexed ? "DrawIndexedPrimitive" : "DrawPrimitive", LastDraw().method) << c.what;
        // The arguments are recorded for refused draws as well, so this holds for each row.
        EXPECT_EQ(c.start, LastDraw().start) << c.what;
        EXPECT_EQ(FVF_XYZ_DIFFUSE, LastDraw().fvf) << c.what;
        made += *c.refused ? 0 : c.primitives;
    }
    // Each attempt adds one record, 12 here, but only accepted draws add to the primitive count: 2
    // + 1 + 6 + 2 + 2 = 13.
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), D3dGetDeviceState(m_device)->draws.size());
    EXPECT_EQ(made, D3dGetDeviceState(m_device)->primitives);
}

// Each step breaks one part of the state, checks the reason and repairs it before the next, so
// that a single rule explains each refusal. Releasing the vertex buffer comes near the end because
// the test cannot undo it.
TEST_F(D3dDraw, TheBoundStateMustFitTheDraw) {
    ASSERT_EQ(D3D_OK, m_device->SetStreamSource(0, m_vertices, 0, 12));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_EQ("stride differs from the input layout", Refused());
    // A declaration's vertex size is its farthest element's end.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, 0, 0}, {0, 12, D3DDECLTYPE_D3DCOLOR, 0, 10, 0}, D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateVertexDeclaration(elements, &declaration));
    ASSERT_EQ(D3D_OK, m_device->SetVertexDeclaration(declaration));
    declaration->Release();
    // The colour starts at byte 12 and takes 4, so the declared vertex ends at 16 and the stride
    // of 12 set above has to go back to that.
    ASSERT_EQ(D3D_OK, m_device->SetStreamSource(0, m_vertices, 0, 16));
    EXPECT_EQ(D3D_OK, m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_TRUE(LastDraw().declaration);

    void* data = nullptr;
    ASSERT_EQ(D3D_OK, m_vertices->Lock(0, 0, &data, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_EQ("a bound buffer is locked", Refused());
    m_vertices->Unlock();

    ASSERT_EQ(D3D_OK, m_device->EndScene());
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_EQ("no scene", Refused());
    // Reopened so that the refusals below come from the vertex buffer and not from the missing
    // scene.
    ASSERT_EQ(D3D_OK, m_device->BeginScene());

    // Bound but let go by its owner: only the device still holds it.
    m_vertices->Release();
    // Tells TearDown that this reference is gone.
    m_vertices = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_EQ("a bound buffer was released", Refused());
    // Unbinding is accepted and changes the reason: a stream with no buffer is told apart from one
    // whose buffer was released.
    ASSERT_EQ(D3D_OK, m_device->SetStreamSource(0, nullptr, 0, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    EXPECT_EQ("no vertex buffer", Refused());
    // Stream 1 is refused even when the call would bind nothing.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetStreamSource(1, nullptr, 0, 0));
}

TEST_F(D3dDraw, NoOverwriteLocksMustMissWhatWasDrawnSinceTheLastDiscard) {
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, m_vertices->Lock(0, 0, &data, D3DLOCK_DISCARD));
    m_vertices->Unlock();
    ASSERT_EQ(D3D_OK, m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));  // bytes 0 to 47
    // The counter may already hold earlier violations, so the test compares the growth and not the
    // total.
    const uint32_t violations = D3dGetLockStats()->violations;
    struct Case {
        uint32_t offset, flags;
        HRESULT hr;
    };
    // The rows depend on their order. Each locks 16 bytes: 48 to 63 begins right after the drawn
    // bytes, 32 to 47 is the third drawn vertex. The discard then forgets the draw, which is why
    // the last row may take bytes 0 to 15 although they were drawn before it.
    const Case cases[] = {
        {48, D3DLOCK_NOOVERWRITE, D3D_OK},              // after the drawn bytes
        {32, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL},  // over them
        {0, D3DLOCK_DISCARD, D3D_OK},                   // fresh memory
        {0, D3DLOCK_NOOVERWRITE, D3D_OK},               // nothing drawn since
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hr, m_vertices->Lock(c.offset, 16, &data, c.flags)) << c.offset << " " << c.flags;
        // A refused lock leaves nothing to unlock.
        if (c.hr == D3D_OK)
            m_vertices->Unlock();
    }
    EXPECT_EQ(violations + 1, D3dGetLockStats()->violations);
}

TEST_F(D3dDraw, ShaderConstantsStayInsideTheirRegisters) {
    // Four registers of four floats, enough for the largest count below.
    const float values[4 * 4] = {};
    struct Case {
        bool pixel;
        uint32_t start, count;
        HRESULT hr;
    };
    // The modern adapter: 256 vertex constants, pixel shader 3_0 with 224; this device processes
    // vertices in software, which has 8192.
    const Case cases[] = {{false, 8188, 4, D3D_OK},
                          {false, 8189, 4, D3DERR_INVALIDCALL},
                          {true, 220, 4, D3D_OK},
                          {true, 221, 4, D3DERR_INVALIDCALL},
                          {true, 0xFFFFFFFF, 2, D3DERR_INVALIDCALL}};
    // 8188 + 4 and 220 + 4 end exactly at the limits of 8192 and 224; one register further is
    // refused. 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a check that only compared the sum would
    // let that row through.
    for (const Case& c : cases)
        EXPECT_EQ(c.hr, c.pixel ? m_device->SetPixelShaderConstantF(c.start, values, c.count)
                                : m_device->SetVertexShaderConstantF(c.start, values, c.count))
            << c.pixel << " " << c.start;
    // Two accepted calls of four registers each; the refused ones add nothing.
    EXPECT_EQ(8u, D3dGetDeviceState(m_device)->constantsSet);
    EXPECT_EQ(D3DERR_INVALIDCALL, m_device->SetVertexShaderConstantF(0, nullptr, 1));
}

}  // namespace
