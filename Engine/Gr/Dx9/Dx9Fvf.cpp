// Vertex formats on the device: the word that describes a vertex array's layout, set with SetFVF
// where fixed FVF codes suffice and through a cached vertex declaration where they do not.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/GrFvf.h"

// Vertex layouts travel as one 32-bit word: DxFvfFromGrFvf builds it from the engine's format
// bits, and DxSetVertexFormat puts it on the device. A word without tangent bits goes straight to
// SetFVF; any other is looked up in the context's cache, and on a miss DxBuildVertexElements lists
// its elements and a declaration is created and kept. The cache is made on first need, and its
// nodes own their declarations until DxDestroyVertexDeclarations releases them all.
struct Dx9DeclNode {
    THashLink<Dx9DeclNode> link;
    uint32_t word;
    IDirect3DVertexDeclaration9* declaration;
};

// Holds one node per format word; DxSetVertexFormat adds a node only after a lookup has missed.
struct Dx9DeclCache {
    THashTable<Dx9DeclNode> table{&Dx9DeclNode::link};
};

namespace Dx9FvfDetail {

struct FvfPair {
    uint32_t grBits;
    uint32_t wordBits;
};
// Applied in order; position with group comes before position alone.
constexpr FvfPair FVF_PAIRS[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

// The word's own bits, which SetFVF does not know; one of them is enough to require a declaration.
constexpr uint32_t EXTENDED_BITS = D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME;

uint32_t HashWord(uint32_t word) {
    // Format words differ in few, scattered bits: spread them over the slot index.
    uint32_t h = word * 0x9E3779B1u;
    // The multiplication carries differences upwards, and folding the high bits back down lets
    // them reach the low ones.
    return h ^ (h >> 15);
}

// Elements are packed without gaps: each starts where the last ended, so the order of calls must
// match the order of the fields in the vertex data.
void Add(D3DVERTEXELEMENT9 (&out)[MAXD3DDECLLENGTH], uint32_t* count, uint32_t* offset, uint8_t type,
         uint8_t usage, uint8_t index, uint32_t bytes) {
    out[(*count)++] = D3DVERTEXELEMENT9{0, uint16_t(*offset), type, D3DDECLMETHOD_DEFAULT, usage, index};
    *offset += bytes;
}

}  // namespace Dx9FvfDetail

uint32_t DxFvfFromGrFvf(uint32_t grFvf) {
    using Dx9FvfDetail::FVF_PAIRS;
    using Dx9FvfDetail::FvfPair;
    // A tangent frame already contains normal, tangent and bitangent, so asking for any of them
    // beside it is an error.
    if ((grFvf & GR_FVF_TANGENT_FRAME) && (grFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)))
        AssertFailed("!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))", __FILE__, __LINE__);
    uint32_t word = GR_FVF_TEXCOORD_COUNT(grFvf) << D3DFVF_TEXCOUNT_SHIFT;
    uint32_t currFlag = grFvf & ~GR_FVF_TEXCOORD_MASK;
    for (const FvfPair& pair : FVF_PAIRS) {
        // A pair needs all of its bits. Position, normal, diffuse and two texture coordinate sets
        // give 0x2 | 0x10 | 0x40 | 0x200 = 0x252.
        if ((currFlag & pair.grBits) == pair.grBits) {
            word |= pair.wordBits;
            // Used bits are removed so that position with group does not match plain position too,
            // and so that whatever remains is known to be unsupported.
            currFlag &= ~pair.grBits;
        }
    }
    // A bit left over: a group without position, or a bit no vertex format defines.
    if (currFlag)
        AssertFailed("currFlag", __FILE__, __LINE__);
    return word;
}

uint32_t DxBuildVertexElements(uint32_t word, uint32_t caps, D3DVERTEXELEMENT9 (&out)[MAXD3DDECLLENGTH]) {
    using namespace Dx9FvfDetail;
    uint32_t count = 0;
    uint32_t offset = 0;
    Add(out, &count, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    if ((word & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1) {
        // Both types take 4 bytes, so the choice does not move the elements after it.
        const uint8_t type = (caps & DX_CAPS_UBYTE4_INDICES) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR;
        Add(out, &count, &offset, type, D3DDECLUSAGE_BLENDINDICES, 0, 4);
    }
    if (word & D3DFVF_NORMAL)
        Add(out, &count, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    // The vertex data keep the diffuse colour before the tangents, so its element comes first too.
    if (word & D3DFVF_DIFFUSE)
        Add(out, &count, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (word & D3DFVF_TANGENT)
        Add(out, &count, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
    if (word & D3DFVF_BITANGENT)
        Add(out, &count, &offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
    // The packed frame takes three 4-byte colours, 12 bytes where three float vectors would take
    // 36.
    if (word & D3DFVF_TANGENT_FRAME) {
        Add(out, &count, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0, 4);
        Add(out, &count, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0, 4);
        Add(out, &count, &offset, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0, 4);
    }
    const uint32_t sets = (word & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The mask allows at most 15 sets, so even a word with every bit set stays far below the
    // array's length. Word 0x112 gives position at 0, normal at 12 and coordinates at 24, a count
    // of 4 with the end marker.
    for (uint32_t i = 0; i < sets; ++i)
        Add(out, &count, &offset, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, uint8_t(i), 8);
    out[count++] = D3DDECL_END;
    return count;
}

// The caller owns the returned reference; null means the device refused the layout.
IDirect3DVertexDeclaration9* DxCreateVertexDeclaration(Dx9Context* c, uint32_t word) {
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH];
    DxBuildVertexElements(word, c->adapter.caps, elements);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(c->device->CreateVertexDeclaration(elements, &declaration)))
        return nullptr;
    return declaration;
}

void DxSetVertexFormat(Dx9Context* c, uint32_t word) {
    using namespace Dx9FvfDetail;
    if (!(word & EXTENDED_BITS)) {
        DxCheckResult(c->device->SetFVF(word));
        return;
    }
    // Both forms together would declare the same usage and index twice, which is not a valid
    // declaration.
    ASSERT(!(word & D3DFVF_TANGENT_FRAME) || !(word & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)));
    if (!c->declCache)
        c->declCache = new Dx9DeclCache;
    const uint32_t hash = HashWord(word);
    Dx9DeclNode* node =
        c->declCache->table.FindIf(hash, [word](const Dx9DeclNode* n) { return n->word == word; });
    if (!node) {
        IDirect3DVertexDeclaration9* declaration = DxCreateVertexDeclaration(c, word);
        // A failed creation is not cached, so the next call with this word tries again; until then
        // the device keeps its former format.
        if (!declaration)
            return;
        node = new Dx9DeclNode{{}, word, declaration};
        c->declCache->table.Add(node, hash);
    }
    DxCheckResult(c->device->SetVertexDeclaration(node->declaration));
}

void DxDestroyVertexDeclarations(Dx9Context* c) {
    if (!c->declCache)
        return;
    // Each node is unlinked before it is deleted because the table's link lives inside the node.
    while (Dx9DeclNode* node = c->declCache->table.Head()) {
        c->declCache->table.Unlink(node);
        node->declaration->Release();
        delete node;
    }
    delete c->declCache;
    // With the pointer null, a second call does nothing and a later DxSetVertexFormat starts a new
    // cache.
    c->declCache = nullptr;
}
