#include "Engine/Gr/Dx9/Tests/Dx9TestEnv.h"
#include "Engine/Gr/GrFvf.h"

#include <vector>

namespace {

using Dx9Test::CloseDevice;
using Dx9Test::ContextOf;
using Dx9Test::CProfileScope;

struct ElementRec {
    uint16_t offset;
    uint8_t type;
    uint8_t usage;
    uint8_t index;
};

std::vector<ElementRec> Elements(uint32_t word, uint32_t caps = 0) {
    D3DVERTEXELEMENT9 e[MAXD3DDECLLENGTH];
    const uint32_t count = DxBuildVertexElements(word, caps, e);
    EXPECT_GE(count, 2u);
    EXPECT_EQ(0xFF, e[count - 1].Stream);
    std::vector<ElementRec> out;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        EXPECT_EQ(0, e[i].Stream);
        EXPECT_EQ(D3DDECLMETHOD_DEFAULT, e[i].Method);
        out.push_back(ElementRec{e[i].Offset, e[i].Type, e[i].Usage, e[i].UsageIndex});
    }
    return out;
}

uint32_t TypeBytes(uint8_t type) {
    return type == D3DDECLTYPE_FLOAT3 ? 12 : type == D3DDECLTYPE_FLOAT2 ? 8 : 4;
}

TEST(Dx9Fvf, CoreFormatsTranslateToDeviceWords) {
    const struct {
        uint32_t gr;
        uint32_t word;
    } cases[] = {
        {0x105, 0x112},    // position, normal, one set
        {0x107, 0x8116},   // with a group: XYZB1 with a D3DCOLOR last beta
        {0x741, 0x40302},  // packed tangent frame, three sets
        {0x339, 0x30242},  // diffuse, tangent, bitangent, two sets
        {0xFF09, 0x842},   // eight sets
        {0x1, 0x2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.word, DxFvfFromGrFvf(c.gr)) << std::hex << c.gr;
}

TEST(Dx9Fvf, BitsNoWordCarriesAssert) {
    for (uint32_t gr : {0x2u, 0x80u, 0x10001u, 0x80000001u})
        EXPECT_ASSERT(DxFvfFromGrFvf(gr), "currFlag");
    EXPECT_ASSERT(DxFvfFromGrFvf(GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_NORMAL),
                  "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
}

TEST(Dx9Fvf, PackedFrameDeclarationLaysOutInVertexOrder) {
    const std::vector<ElementRec> got = Elements(DxFvfFromGrFvf(0x741));
    const std::vector<ElementRec> want = {
        {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
        {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0},
        {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0},
        {20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0},
        {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
        {32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
        {40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2},
    };
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(want[i].offset, got[i].offset) << i;
        EXPECT_EQ(want[i].type, got[i].type) << i;
        EXPECT_EQ(want[i].usage, got[i].usage) << i;
        EXPECT_EQ(want[i].index, got[i].index) << i;
    }
}

TEST(Dx9Fvf, GroupIndexStaysAColourAndDiffuseKeepsItsPlaceBeforeTangents) {
    // Position 12, group 4, normal 12, diffuse 4, then the tangents: the colour sits at 28.
    const std::vector<ElementRec> e = Elements(DxFvfFromGrFvf(0x1F), 0);
    ASSERT_EQ(5u, e.size());
    EXPECT_EQ(D3DDECLUSAGE_BLENDINDICES, e[1].usage);
    EXPECT_EQ(D3DDECLTYPE_D3DCOLOR, e[1].type);
    EXPECT_EQ(D3DDECLUSAGE_COLOR, e[3].usage);
    EXPECT_EQ(28, e[3].offset);
    EXPECT_EQ(D3DDECLUSAGE_TANGENT, e[4].usage);
    EXPECT_EQ(32, e[4].offset);
    EXPECT_EQ(D3DDECLTYPE_UBYTE4, Elements(DxFvfFromGrFvf(0x3), DX_CAPS_UBYTE4_INDICES)[1].type);
}

// Every valid core format: the elements tile the vertex without gaps or overlaps, in the order
// the core lays the fields out, and end where GrFvfGetVertexSize says the vertex ends.
TEST(Dx9Fvf, EveryValidFormatsDeclarationTilesItsVertex) {
    uint32_t checked = 0;
    for (uint32_t fixed = 0; fixed < 0x80; ++fixed) {
        if (!(fixed & GR_FVF_POSITION))
            continue;
        if ((fixed & GR_FVF_TANGENT_FRAME) && (fixed & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)))
            continue;
        for (uint32_t sets = 0; sets <= GR_FVF_TEXCOORD_MAX; ++sets) {
            const uint32_t gr = fixed | GR_FVF_TEXCOORDS(sets);
            const std::vector<ElementRec> e = Elements(DxFvfFromGrFvf(gr));
            uint32_t end = 0;
            for (const ElementRec& r : e) {
                EXPECT_EQ(end, r.offset) << std::hex << gr;
                end = r.offset + TypeBytes(r.type);
            }
            EXPECT_EQ(GrFvfGetVertexSize(gr), end) << std::hex << gr;
            ++checked;
        }
    }
    EXPECT_EQ(36u * 9, checked);
}

// Plain words go through SetFVF; extended ones get one declaration each, made once and set from
// the cache after; a device reset drops the cache and the next use makes a new one.
TEST(Dx9Fvf, DeviceGetsFvfCodesOrCachedDeclarationsRebuiltAfterAReset) {
    CProfileScope scope(D3dFindProfile("modern"));
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_NE(nullptr, device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    Dx9Context* c = ContextOf(device);
    ASSERT_NE(nullptr, c);
    const D3dDeviceState* state = D3dGetDeviceState(c->device);

    DxSetVertexFormat(c, 0x112);
    EXPECT_EQ(0x112u, state->fvf);
    EXPECT_EQ(nullptr, state->declaration);
    EXPECT_EQ(0u, D3dCallCount("CreateVertexDeclaration"));

    DxSetVertexFormat(c, 0x40302);
    IDirect3DVertexDeclaration9* frame = state->declaration;
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(0u, state->fvf);
    DxSetVertexFormat(c, 0x30342);
    DxSetVertexFormat(c, 0x40302);
    EXPECT_EQ(frame, state->declaration);
    EXPECT_EQ(2u, D3dCallCount("CreateVertexDeclaration"));
    uint32_t count = 0;
    ASSERT_EQ(D3D_OK, frame->GetDeclaration(nullptr, &count));
    EXPECT_EQ(8u, count);  // seven elements and the end

    // A declaration the device refuses leaves the layout as it was.
    D3dFailCall("CreateVertexDeclaration", 1, E_OUTOFMEMORY);
    DxSetVertexFormat(c, 0x10302);
    EXPECT_EQ(frame, state->declaration);
    DxSetVertexFormat(c, 0x10302);  // nothing was cached: asked again, and made now
    EXPECT_NE(frame, state->declaration);
    EXPECT_EQ(4u, D3dCallCount("CreateVertexDeclaration"));

    GrDeviceReset(device);
    ASSERT_TRUE(GrDeviceFlush(device));
    EXPECT_EQ(1u, state->resets);
    EXPECT_EQ(nullptr, c->declCache);
    EXPECT_EQ(nullptr, state->declaration);
    DxSetVertexFormat(c, 0x40302);
    EXPECT_EQ(5u, D3dCallCount("CreateVertexDeclaration"));
    EXPECT_NE(nullptr, state->declaration);
    DxSetVertexFormat(c, 0x2);
    CloseDevice(device);
}

}  // namespace
