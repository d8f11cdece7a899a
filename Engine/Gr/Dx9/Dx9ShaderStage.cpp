/*
 * Builds fixed-function texture stage passes from the core's material description and replays them
 * on the device. Creation runs Build, which asks the core for one pass after another and packs
 * each into m_states: three header words, three arrays with one word per stage entry, then state
 * blocks. ApplyPass and GetPassInfo walk that same layout by offset, so writer and readers must
 * change together. The last entry of a pass is a terminator that carries the blend mode and
 * pass-wide flags instead of a texture.
 */
#include "Engine/Gr/Dx9/Dx9Shader.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrDdi.h"

#include <algorithm>

namespace Dx9ShaderStageDetail {

// Marks an absent request, layer, transform or program. Where ApplyPass hands the words out as
// int32_t it reads as -1.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t DX_COMPAT_NO_BUMP_ENV = 0x400;
// Taken from stages whose alpha op is 16; it raises the alpha test's reference to 192.
constexpr uint32_t TEXFLAG_ALPHA_REFERENCE = 0x40000;

// How a core op maps to a Direct3D op. Op 19 is op 5 with its two arguments exchanged, and op 15
// is op 13 with the first argument's complement flipped.
struct OpRec {
    uint32_t d3dOp;
    bool swap;
    bool complementFirst;
};
// By the core's texture op; D3DTOP_DISABLE marks what fixed-function stages cannot do.
constexpr OpRec OPS[24] = {
    {D3DTOP_SELECTARG1, false, false},       {D3DTOP_DISABLE, false, false},
    {D3DTOP_DISABLE, false, false},          {D3DTOP_ADD, false, false},
    {D3DTOP_DISABLE, false, false},          {D3DTOP_MODULATEALPHA_ADDCOLOR, false, false},
    {D3DTOP_ADDSMOOTH, false, false},        {D3DTOP_BLENDTEXTUREALPHA, false, false},
    {D3DTOP_DISABLE, false, false},          {D3DTOP_DISABLE, false, false},
    {D3DTOP_DISABLE, false, false},          {D3DTOP_BLENDTEXTUREALPHAPM, false, false},
    {D3DTOP_DISABLE, false, false},          {D3DTOP_MODULATE, false, false},
    {D3DTOP_MODULATE2X, false, false},       {D3DTOP_MODULATE, false, true},
    {D3DTOP_SELECTARG2, false, false},       {D3DTOP_DISABLE, false, false},
    {D3DTOP_DISABLE, false, false},          {D3DTOP_MODULATEALPHA_ADDCOLOR, true, false},
    {D3DTOP_DISABLE, false, false},          {D3DTOP_BLENDCURRENTALPHA, false, false},
    {D3DTOP_BLENDCURRENTALPHA, true, false}, {D3DTOP_BUMPENVMAP, false, false},
};
constexpr uint32_t OP_SELECT_ARG2 = 16;
constexpr uint32_t OP_BUMP_ENV = 23;

struct BlendRec {
    uint8_t src;
    uint8_t dest;
    bool alphaTest;
};
// Indexed by the terminator's colorOp. Mode 0 leaves blending off, so its zero factors are not
// used. Modes 1, 2, 17 and 18 blend as ONE and ZERO, which is opaque, and differ from mode 0 by
// their alpha test.
constexpr BlendRec BLENDS[24] = {
    {0, 0, false},
    {D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DBLEND_ONE, D3DBLEND_ONE, false},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, true},
    {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, false},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true},
    {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, false},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, false},
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, true},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, false},
    {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, false},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, false},
    {D3DBLEND_ZERO, D3DBLEND_ONE, false},
    {D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DBLEND_ONE, D3DBLEND_ZERO, true},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, true},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, true},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, true},
    {D3DBLEND_ZERO, D3DBLEND_ZERO, false},
};

// Collects the states of one block and writes it with only the values that differ from their
// defaults, masks first.
class CBlockWriter {
public:
    // At most 2, since the arrays below hold two mask words and 64 values.
    explicit CBlockWriter(uint32_t masks) : m_masks(masks) {}
    // Setting a state twice keeps the later value. The value is compared with the default only in
    // Write.
    void Set(uint32_t state, uint32_t value) {
        ASSERT(state < m_masks * 32);
        m_values[state] = value;
        m_set[state >> 5] |= 1u << (state & 31);
    }
    template <class HasProc, class DefaultProc>
    void Write(TArray<uint32_t>* out, HasProc hasDefault, DefaultProc def) {
        // For states 1 and 5 differing from their defaults the block is the mask 0x22, then the
        // value of 1, then that of 5. Values carry no index, so ascending order is what ties them
        // to the mask bits.
        uint32_t mask[2] = {};
        for (uint32_t state = 0; state < m_masks * 32; ++state) {
            if (!(m_set[state >> 5] & (1u << (state & 31))))
                continue;
            // A state without a known default is written whatever its value, as leaving it out
            // could not be told from a default.
            if (hasDefault(state) && def(state) == m_values[state])
                continue;
            mask[state >> 5] |= 1u << (state & 31);
        }
        // The mask words are written even when they are zero, so an empty block still takes
        // m_masks words.
        for (uint32_t w = 0; w < m_masks; ++w)
            out->Add(mask[w]);
        for (uint32_t state = 0; state < m_masks * 32; ++state)
            if (mask[state >> 5] & (1u << (state & 31)))
                out->Add(m_values[state]);
    }

private:
    uint32_t m_masks;
    uint32_t m_set[2] = {};
    uint32_t m_values[64] = {};
};

// The texture-coordinate request of a record, or false when the record cannot be drawn.
bool CoordRequest(const GrMaterialStage& record, uint32_t* request) {
    // A stage without a texture is valid and simply asks for no coordinates.
    if (record.texLayer < 0) {
        *request = NONE;
        return true;
    }
    uint32_t word;
    switch (record.texArray) {
        case -1:
            word = 0x2C;
            break;
        case -2:
            word = 0x2B;
            break;
        case -3:
            word = 0x2028;
            break;
        default:
            // Sources from 0 up are coordinate arrays of the mesh and are used as they are; a
            // negative source other than -1, -2 and -3 makes the pass fail.
            if (record.texArray < 0) {
                LogMsg(LOG_ERROR, "Texture-coordinate source %d cannot be generated.", record.texArray);
                return false;
            }
            word = uint32_t(record.texArray);
            break;
    }
    // This flag is accepted only for a procedural 3D texture with a generated source. Source -1
    // then gives 0x2C + 0x100 = 0x12C, and with a transform 0x1012C.
    if (record.texFlags & 0x1000) {
        if (!(record.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) || record.texArray >= 0)
            return false;
        word += 0x100;
    }
    // A generated source without a transform is marked too: source -1 alone gives 0x22C, while
    // array 1 alone stays 1.
    if (record.texTransform >= 0)
        word += (record.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
    else if (record.texArray < 0)
        word += 0x200;
    *request = word;
    return true;
}

// The first argument of a stage: texture, diffuse, factor, else the current colour.
uint32_t FirstArg(uint32_t argBits, uint32_t shift) {
    // Shift 0 tests the colour bits and shift 1 the alpha bits beside them, so texture is bit 0x1
    // for colour and 0x2 for alpha. Where several are set, the order of the tests decides.
    if (argBits & (0x1u << shift))
        return D3DTA_TEXTURE;
    if (argBits & (0x10u << shift))
        return D3DTA_DIFFUSE;
    if (argBits & (0x4u << shift))
        return D3DTA_TFACTOR;
    return D3DTA_CURRENT;
}

// Works on bit pairs as FirstArg does, with diffuse before factor. The complement bit is separate
// from the choice: bits 0x1400 at shift 0 give the diffuse colour complemented.
uint32_t SecondArg(uint32_t argBits, uint32_t shift) {
    uint32_t arg = D3DTA_CURRENT;
    if (argBits & (0x400u << shift))
        arg = D3DTA_DIFFUSE;
    else if (argBits & (0x100u << shift))
        arg = D3DTA_TFACTOR;
    if (argBits & (0x1000u << shift))
        arg |= D3DTA_COMPLEMENT;
    return arg;
}

}  // namespace Dx9ShaderStageDetail

uint32_t Dx9ShaderUsableStages(const Dx9Context* context) {
    return context->adapter.stages;
}

// Picks the fog colour that lets a fully fogged surface fade out under its blend mode. Adding
// modes need black, which adds nothing. Modes 10 and 13 need white, which leaves the destination
// as it is. Mode 14 yields twice source times destination, so its neutral source is about one
// half. Other modes fog to the scene's colour.
uint32_t Dx9ShaderFogColor(uint32_t blendMode, uint32_t fogColor) {
    switch (blendMode) {
        case 3:
        case 4:
        case 5:
        case 6:
        case 9:
        case 11:
        case 12:
        case 15:
        case 19:
        case 20:
            return 0xFF000000;
        case 10:
        case 13:
            return 0xFFFFFFFF;
        case 14:
            return 0xFF7F7F7F;
        default:
            return fogColor;
    }
}

CDx9ShaderStage::CDx9ShaderStage(Dx9Context* context, uint32_t shaderId) : CDx9Shader(context, shaderId) {}

CDx9ShaderStage::~CDx9ShaderStage() = default;

// The shader is returned and its id marked even when Build fails, so a non-null result does not
// mean that it has passes to apply.
CDx9Shader* Dx9ShaderStageCreate(Dx9Context* context, uint32_t shaderId) {
    auto* shader = new CDx9ShaderStage(context, shaderId);
    shader->Build();
    if (auto setBit = Dx9Callback<decltype(&IGrIdSetBit)>(GR_CORE_ID_SET_BIT))
        setBit(context->index, DDI_ID_MATERIAL_SHADER, shaderId);
    return shader;
}

// Passes are built in order until BuildPass meets the one the core calls last, which sets
// m_passCount. Running through SHADER_MAX_PASSES without a last pass counts as failure.
bool CDx9ShaderStage::Build() {
    for (uint32_t pass = 0; pass < SHADER_MAX_PASSES; ++pass) {
        if (!BuildPass(pass))
            return false;
        if (m_passCount)
            return true;
    }
    return false;
}

// Asks the core for the pass with the largest stage budget first and lowers it until a version can
// be packed. The budget counts the terminator: an adapter with 4 usable stages starts at 5, and 2
// is the smallest, one stage and the terminator.
bool CDx9ShaderStage::BuildPass(uint32_t pass) {
    ASSERT(pass < SHADER_MAX_PASSES);
    ASSERT(!m_stateOffset[pass]);
    auto getPass = Dx9Callback<decltype(&IGrMaterialGetPass)>(GR_CORE_MATERIAL_GET_PASS);
    if (!getPass)
        return false;
    const uint32_t usable = Dx9ShaderUsableStages(m_context);
    const uint32_t start = m_states.Count();
    for (uint32_t budget = std::min(usable + 1, SHADER_MAX_STAGES); budget >= 2; --budget) {
        GrMaterialStage records[SHADER_MAX_STAGES];
        m_stageCount[pass] = budget;
        uint32_t passFlags = 0;
        uint32_t targetMask = 0;
        bool last = false;
        // The count goes in as the budget and comes back as the number of entries filled. A
        // refusal by the core ends the build at once; a smaller budget is tried only when the
        // records it gave cannot be used.
        if (!getPass(m_shaderId, pass, m_stageCount, records, &passFlags, &targetMask, &last))
            return false;
        const uint32_t count = m_stageCount[pass];
        ASSERT(count <= SHADER_MAX_STAGES);
        m_stateOffset[pass] = start;
        if (count >= 2 && count - 1 <= usable && BuildPassRecord(count, records, passFlags, pass)) {
            // Nothing is appended after the last pass, so the storage is fitted to its final size
            // here.
            if (last) {
                m_passCount = pass + 1;
                m_states.SetAlloc(m_states.Count(), m_states.Count());
            }
            return true;
        }
        // Drops the words a failed attempt left behind, so the next one starts at the same offset.
        ASSERT(start <= m_states.Count());
        m_states.SetCount(start);
    }
    return false;
}

// Packs one pass of n entries, terminator included. A false return may leave words in m_states,
// which BuildPass cuts off again.
bool CDx9ShaderStage::BuildPassRecord(uint32_t n, const GrMaterialStage* stage, uint32_t passFlags,
                                      uint32_t pass) {
    using namespace Dx9ShaderStageDetail;
    // These records describe fixed-function stages, so a pass that names a pixel or vertex program
    // is refused.
    const GrMaterialStage& term = stage[n - 1];
    if (term.pixelProgram != NONE || term.vertexProgram != NONE)
        return false;
    // The terminator's argument, array and transform words are markers, not stage data.
    uint32_t flags = 0;
    bool vertexColor = false;
    bool keepFirst = false;
    for (uint32_t i = 0; i < n; ++i) {
        const GrMaterialStage& r = stage[i];
        // This flag is looked for on the terminator as well, which is why the loop breaks after
        // the test and not before it.
        if (r.texFlags & 0x80000)
            keepFirst = true;
        if (i + 1 == n)
            break;
        if ((r.texFlags & 0x60) || (r.argBits & 0x30))
            vertexColor = true;
        if (r.texTransform >= 0) {
            flags |= 0x800;
            if (r.texFlags & 0x800000)
                flags |= 0x400;
        }
    }
    // The first pass does not get this flag, and any entry with keepFirst set holds it back for
    // the later ones.
    if (pass && (passFlags & 0x44000000) && !keepFirst)
        flags |= 0x10;
    if (passFlags & 0x1800020)
        flags |= 0x4;
    else if (passFlags & 0x40)
        flags |= 0x8;
    // Word 0 is the blend mode, which ApplyPass also uses to choose the fog colour; word 1 goes
    // out as the pass flags and word 2 as the key bits.
    m_states.Add(term.colorOp);
    m_states.Add(flags);
    m_states.Add(vertexColor ? 1 : 0);
    // Each of the three arrays has n words, NONE for the terminator, so they start at fixed
    // multiples. For n = 3 requests begin at word 3, layers at 6, transforms at 9 and the state
    // blocks at 12.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t request = NONE;
        if (i + 1 < n && !CoordRequest(stage[i], &request))
            return false;
        m_states.Add(request);
    }
    for (uint32_t i = 0; i < n; ++i)
        m_states.Add(i + 1 < n ? uint32_t(stage[i].texLayer) : NONE);
    // Bit 0x100 is added to the transform index for the same texture flag that sets 0x400 in the
    // pass flags.
    for (uint32_t i = 0; i + 1 < n; ++i)
        m_states.Add(stage[i].texTransform < 0
                         ? NONE
                         : uint32_t(stage[i].texTransform) + ((stage[i].texFlags & 0x800000) ? 0x100 : 0));
    m_states.Add(NONE);
    // Gathered over the stages and read by BuildRenderStates, so the stage blocks have to be built
    // first.
    uint32_t renderFlags = 0;
    for (uint32_t i = 0; i + 1 < n; ++i)
        if (!BuildStageBlocks(i, stage[i], &renderFlags))
            return false;
    BuildRenderStates(term, passFlags, renderFlags);
    return true;
}

// Appends the stage block and then the sampler block of one texture stage. The refusals come
// before anything is written.
bool CDx9ShaderStage::BuildStageBlocks(uint32_t index, const GrMaterialStage& r, uint32_t* renderFlags) {
    using namespace Dx9ShaderStageDetail;
    if (r.colorOp >= 24 || r.alphaOp >= 24)
        return false;
    // An adapter marked as lacking this op has the pass refused here, which sends BuildPass back
    // to the core with a smaller budget.
    if ((r.colorOp == OP_BUMP_ENV || r.alphaOp == OP_BUMP_ENV) &&
        (m_context->adapter.compat & DX_COMPAT_NO_BUMP_ENV))
        return false;
    const OpRec& color = OPS[r.colorOp];
    const OpRec& alpha = OPS[r.alphaOp];
    if (color.d3dOp == D3DTOP_DISABLE || alpha.d3dOp == D3DTOP_DISABLE)
        return false;
    // Stage 0 has no current colour to read.
    if (!index && (FirstArg(r.argBits, 0) == D3DTA_CURRENT ||
                   (r.alphaOp != OP_SELECT_ARG2 && FirstArg(r.argBits, 1) == D3DTA_CURRENT)))
        return false;
    CBlockWriter stageBlock(1);
    auto args = [&](const OpRec& op, uint32_t shift, uint32_t arg1State, uint32_t arg2State) {
        uint32_t first = FirstArg(r.argBits, shift);
        // The record's complement bit and the op's own cancel each other: op 15 with bit 0x40 set
        // reads the plain argument, and with it clear the complemented one.
        if (((r.argBits & (0x40u << shift)) != 0) != op.complementFirst)
            first |= D3DTA_COMPLEMENT;
        const uint32_t second = SecondArg(r.argBits, shift);
        // The exchange comes after complementing, so a complement stays with its argument and not
        // with the slot.
        stageBlock.Set(arg1State, op.swap ? second : first);
        stageBlock.Set(arg2State, op.swap ? first : second);
    };
    stageBlock.Set(D3DTSS_COLOROP, color.d3dOp);
    args(color, 0, D3DTSS_COLORARG1, D3DTSS_COLORARG2);
    // Alpha op 16 leaves both alpha argument states out of the block, which is why stage 0 may use
    // it without naming a first alpha argument.
    if (r.alphaOp == OP_SELECT_ARG2) {
        stageBlock.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        *renderFlags |= r.texFlags & TEXFLAG_ALPHA_REFERENCE;
    } else {
        stageBlock.Set(D3DTSS_ALPHAOP, alpha.d3dOp);
        args(alpha, 1, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2);
    }
    CBlockWriter sampler(1);
    const uint32_t caps = m_context->adapter.caps;
    const bool bump = r.colorOp == OP_BUMP_ENV || r.alphaOp == OP_BUMP_ENV;
    const bool best = Dx9MetricOr(m_context, 12, 0) == 1;
    sampler.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Anisotropic filtering needs the adapter's support and either the texture's flag or the best
    // setting. Bump stages are kept out of it. The degree is 16, 8 or 4, by the highest capability
    // bit found.
    if ((caps & 0x2) && ((r.texFlags & 0x2000) || best) && !bump) {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        sampler.Set(D3DSAMP_MAXANISOTROPY, (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : 4);
    } else {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    // This flag forces point filtering between levels even where the context or the best setting
    // would ask for linear.
    if (r.texFlags & 0x10000)
        sampler.Set(D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    else
        sampler.Set(D3DSAMP_MIPFILTER, (m_context->mipFiltering || (r.texFlags & 0x20000) || best)
                                           ? D3DTEXF_LINEAR
                                           : D3DTEXF_POINT);
    // Sampler states are plain 32-bit words, so the bias is given as the bit pattern of a float. A
    // negative bias selects a more detailed level.
    if (r.texFlags & 0x8000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, 0xBF000000);  // -0.5f
    else if (r.texFlags & 0x4000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, 0x3F000000);  // 0.5f
    if (r.texLayer >= 0) {
        if (r.texFlags & 0x80)
            sampler.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        if (r.texFlags & 0x100)
            sampler.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // The same two flags made CoordRequest add 0x100 to the request. Here they make the device
    // divide the coordinates by their last component.
    if ((r.texFlags & 0x1000) && (r.texFlags & DDI_TEXFLAG_PROCEDURAL_3D))
        stageBlock.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    // The defaults depend on the stage, hence the captured index. Stage block before sampler block
    // is the order in which ApplyPass reads them.
    stageBlock.Write(
        &m_states, [index](uint32_t state) { return Dx9ShaderStageStateHasDefault(index, state); },
        [index](uint32_t state) { return Dx9ShaderStageStateDefault(index, state); });
    sampler.Write(&m_states, Dx9ShaderSamplerStateHasDefault, Dx9ShaderSamplerStateDefault);
    return true;
}

void CDx9ShaderStage::BuildRenderStates(const GrMaterialStage& term, uint32_t passFlags,
                                        uint32_t renderFlags) {
    using namespace Dx9ShaderStageDetail;
    // The stage after the last texture stage goes back to its defaults, which disable it.
    m_states.Add(0);
    // One zero mask for the stage block and one for the sampler block, so the terminator has a
    // pair like the real stages.
    m_states.Add(0);
    CBlockWriter render(2);
    // An op outside the table is treated as mode 0: no blending and no alpha test.
    const uint32_t mode = term.colorOp < 24 ? term.colorOp : 0;
    const BlendRec& blend = BLENDS[mode];
    if (mode) {
        render.Set(D3DRS_ALPHABLENDENABLE, 1);
        render.Set(D3DRS_SRCBLEND, blend.src);
        render.Set(D3DRS_DESTBLEND, blend.dest);
    }
    if (blend.alphaTest) {
        render.Set(D3DRS_ALPHATESTENABLE, 1);
        // Every alpha is at least 0, so for mode 5 the test is switched on but rejects nothing.
        if (mode == 5) {
            render.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            render.Set(D3DRS_ALPHAREF, 0);
        } else {
            // The flag collected from the stages takes precedence; without it modes 1 and 2 cut at
            // half and the others drop only a fully empty pixel.
            const uint32_t ref = (renderFlags & TEXFLAG_ALPHA_REFERENCE) ? 192
                                 : (mode == 1 || mode == 2)              ? 128
                                                                         : 1;
            // Modes 2 and 8 keep the low alphas, so the reference is mirrored. Mode 1 passes 128
            // and above and mode 2 passes 127 and below; mode 8 passes up to 254, or up to 63 with
            // the flag.
            const bool below = mode == 2 || mode == 8;
            render.Set(D3DRS_ALPHAFUNC, below ? D3DCMP_LESSEQUAL : D3DCMP_GREATEREQUAL);
            render.Set(D3DRS_ALPHAREF, below ? 255 - ref : ref);
        }
    }
    // Should both cull bits be set, 0x4 wins.
    render.Set(D3DRS_CULLMODE, (passFlags & 0x4)   ? D3DCULL_CCW
                               : (passFlags & 0x8) ? D3DCULL_CW
                                                   : D3DCULL_NONE);
    // The four cases exclude each other and the first match wins. The third changes the stencil
    // comparison and leaves the pass operation unset.
    if (passFlags & 0x800000)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    else if (passFlags & 0x1000000)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    else if (passFlags & 0x2000000)
        render.Set(D3DRS_STENCILFUNC, D3DCMP_LESS);
    else
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    if (term.texFlags & 0x400000)
        render.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    render.Write(&m_states, Dx9ShaderRenderStateHasDefault, Dx9ShaderRenderStateDefault);
}

// The outputs point straight into this shader's m_states, so they hold only as long as the shader
// and its words do.
bool CDx9ShaderStage::ApplyPass(uint32_t pass, Dx9PassOutputs* outputs) {
    ASSERT(pass < m_passCount);
    Dx9Context* c = m_context;
    const uint32_t n = m_stageCount[pass];
    const uint32_t* record = PassRecord(pass);
    if (c->fogEnabled) {
        const uint32_t color = Dx9ShaderFogColor(record[0], c->fogColor);
        // The fog colour is kept in the context's state cache, so passes that agree on it set it
        // once.
        if (!c->states.fogColorSet || c->states.fogColor != color) {
            DxCheckResult(c->device->SetRenderState(D3DRS_FOGCOLOR, color));
            c->states.fogColor = color;
            c->states.fogColorSet = true;
        }
    }
    // Counts the textured stages, without the terminator, although the arrays that follow have n
    // words.
    outputs->stageCount = n - 1;
    outputs->texRequests = record + 3;
    outputs->texLayers = reinterpret_cast<const int32_t*>(record + 3 + n);
    outputs->texTransforms = reinterpret_cast<const int32_t*>(record + 3 + 2 * n);
    outputs->passFlags = record[1];
    outputs->zero = 0;
    const uint32_t* block = record + 3 + 3 * n;
    // Runs through the terminator too: its empty blocks return the stage after the last one to its
    // defaults, so no stage of an earlier draw stays active. Each call hands back the start of the
    // next block.
    for (uint32_t i = 0; i < n; ++i) {
        block = Dx9ShaderApplyStageStates(c, i, Dx9ShaderBlockWords(block, 1), block);
        block = Dx9ShaderApplySamplerStates(c, i, Dx9ShaderBlockWords(block, 1), block);
    }
    Dx9ShaderApplyRenderStates(c, Dx9ShaderBlockWords(block, 2), block);
    // A bound pixel shader would take the place of the texture stages, so it is removed, and the
    // cache is cleared with it to spare the next pass the call.
    if (c->states.pixelShader) {
        DxCheckResult(c->device->SetPixelShader(nullptr));
        c->states.pixelShader = nullptr;
    }
    return true;
}

void CDx9ShaderStage::GetPassInfo(uint32_t pass, Dx9PassInfo* info) const {
    ASSERT(pass < m_passCount);
    const uint32_t* record = PassRecord(pass);
    // No vertex shader belongs to these passes. The request pointer below leads into m_states, as
    // in ApplyPass.
    info->vertexShaderId = 0xFFFFFFFF;
    info->keyBits = record[2];
    info->texGenCount = m_stageCount[pass] - 1;
    info->texGen = record + 3;
}
