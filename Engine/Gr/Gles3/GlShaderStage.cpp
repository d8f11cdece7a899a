// Materials of fixed-function texture stages, turned into compact state blocks per pass: the
// fragment shader of a pass is generated from its texture-stage states, its vertex shader from the
// fixed-function key.
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstring>
#include <string>

namespace GlShaderStageDetail {

// Marks an absent value in source words, texture layers, transforms and shader ids alike. Read
// back as int32_t it is -1, which is how ApplyPass hands layers and transforms to the draw code.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t TEXFLAG_PROCEDURAL_3D = 0x1000000;
constexpr uint32_t TEXFLAG_PROJECTED = 0x1000;
constexpr uint32_t TEXFLAG_ALPHA_REFERENCE = 0x40000;
constexpr uint32_t TEXFLAG_BUMP_MATRIX = 0x800000;
constexpr uint32_t TEXFLAG_WIREFRAME = 0x400000;

// Texture-stage operations and arguments in the Direct3D 9 numbering the generator reads.
constexpr uint32_t TOP_UNSUPPORTED = 0;
constexpr uint32_t TOP_SELECTARG1 = 2;
constexpr uint32_t TOP_SELECTARG2 = 3;
constexpr uint32_t TOP_MODULATE = 4;
constexpr uint32_t TOP_MODULATE2X = 5;
constexpr uint32_t TOP_ADD = 7;
constexpr uint32_t TOP_ADDSMOOTH = 11;
constexpr uint32_t TOP_BLENDTEXTUREALPHA = 13;
constexpr uint32_t TOP_BLENDTEXTUREALPHAPM = 15;
constexpr uint32_t TOP_BLENDCURRENTALPHA = 16;
constexpr uint32_t TOP_MODULATEALPHA_ADDCOLOR = 18;
constexpr uint32_t TOP_BUMPENVMAP = 22;
constexpr uint32_t TA_DIFFUSE = 0;
constexpr uint32_t TA_CURRENT = 1;
constexpr uint32_t TA_TEXTURE = 2;
constexpr uint32_t TA_TFACTOR = 3;
constexpr uint32_t TA_COMPLEMENT = 0x10;

// State numbers index bits of a CStateBlock mask. The texture-stage and sampler states used here
// all lie below 32, so such a block needs one mask word.
constexpr uint32_t TSS_COLOROP = 1;
constexpr uint32_t TSS_COLORARG1 = 2;
constexpr uint32_t TSS_COLORARG2 = 3;
constexpr uint32_t TSS_ALPHAOP = 4;
constexpr uint32_t TSS_ALPHAARG1 = 5;
constexpr uint32_t TSS_ALPHAARG2 = 6;
constexpr uint32_t TSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t TTFF_PROJECTED = 256;

constexpr uint32_t SAMP_ADDRESSU = 1;
constexpr uint32_t SAMP_ADDRESSV = 2;
constexpr uint32_t SAMP_MAGFILTER = 5;
constexpr uint32_t SAMP_MINFILTER = 6;
constexpr uint32_t SAMP_MIPFILTER = 7;
constexpr uint32_t SAMP_MIPMAPLODBIAS = 8;
constexpr uint32_t SAMP_MAXANISOTROPY = 10;
constexpr uint32_t TEXF_POINT = 1;
constexpr uint32_t TEXF_LINEAR = 2;
constexpr uint32_t TEXF_ANISOTROPIC = 3;
constexpr uint32_t TADDRESS_CLAMP = 3;

// These two are indices into OPS, the core's own numbering, unlike the TOP_ values the rows
// translate to.
constexpr uint32_t OP_SELECT_ARG2 = 16;
constexpr uint32_t OP_BUMP_ENV = 23;

// How one core operation is expressed: `swap` exchanges the two arguments after they are decoded.
// Rows 21 and 22 share TOP_BLENDCURRENTALPHA and differ only in which argument comes first. A row
// with TOP_UNSUPPORTED makes BuildStage refuse the stage.
struct OpRow {
    uint32_t op;
    bool swap;
    bool complement;  // the texture argument is taken complemented
};
// By the core's texture-operation number.
constexpr OpRow OPS[24] = {
    {TOP_SELECTARG1, false, false},       {TOP_UNSUPPORTED, false, false},
    {TOP_UNSUPPORTED, false, false},      {TOP_ADD, false, false},
    {TOP_UNSUPPORTED, false, false},      {TOP_MODULATEALPHA_ADDCOLOR, false, false},
    {TOP_ADDSMOOTH, false, false},        {TOP_BLENDTEXTUREALPHA, false, false},
    {TOP_UNSUPPORTED, false, false},      {TOP_UNSUPPORTED, false, false},
    {TOP_UNSUPPORTED, false, false},      {TOP_BLENDTEXTUREALPHAPM, false, false},
    {TOP_UNSUPPORTED, false, false},      {TOP_MODULATE, false, false},
    {TOP_MODULATE2X, false, false},       {TOP_MODULATE, false, true},
    {TOP_SELECTARG2, false, false},       {TOP_UNSUPPORTED, false, false},
    {TOP_UNSUPPORTED, false, false},      {TOP_MODULATEALPHA_ADDCOLOR, true, false},
    {TOP_UNSUPPORTED, false, false},      {TOP_BLENDCURRENTALPHA, false, false},
    {TOP_BLENDCURRENTALPHA, true, false}, {TOP_BUMPENVMAP, false, false},
};

// Blend factors in the Direct3D 9 numbering.
constexpr uint8_t B_ZERO = 1, B_ONE = 2, B_SRCCOLOR = 3, B_INVSRCCOLOR = 4, B_SRCALPHA = 5, B_INVSRCALPHA = 6,
                  B_DESTCOLOR = 9;
// A marker rather than a colour. It cannot be confused with the forced colours below, whose top
// byte is 0xFF.
constexpr uint32_t FOG_OWN = 1;  // the context's fog colour
struct BlendRow {
    uint8_t src;
    uint8_t dest;
    bool alphaTest;
    uint32_t fog;
};
// For several blends the forced colour is the source that leaves the destination as it was: black
// for one/one (kind 3), white for destcolor/zero (kind 13). Kind 14 yields twice source times
// destination, so mid grey gives 2 * 127/255, about 1.
constexpr uint32_t FOG_BLACK = 0xFF000000, FOG_WHITE = 0xFFFFFFFF, FOG_GREY = 0xFF7F7F7F;
// Indexed by the blend kind, which is the colorOp of a pass's last stage record. Kind 0 leaves
// blending off, so its zero factors are not used. BuildRecord and GlShaderFogColor both check the
// kind against 23; a new row means changing those checks too.
constexpr BlendRow BLENDS[23] = {
    {0, 0, false, FOG_OWN},
    {B_ONE, B_ZERO, true, FOG_OWN},
    {B_ONE, B_ZERO, true, FOG_OWN},
    {B_ONE, B_ONE, false, FOG_BLACK},
    {B_SRCALPHA, B_ONE, true, FOG_BLACK},
    {B_ONE, B_SRCALPHA, true, FOG_BLACK},
    {B_ONE, B_INVSRCCOLOR, false, FOG_BLACK},
    {B_SRCALPHA, B_INVSRCALPHA, true, FOG_OWN},
    {B_INVSRCALPHA, B_SRCALPHA, true, FOG_OWN},
    {B_SRCCOLOR, B_INVSRCCOLOR, false, FOG_BLACK},
    {B_INVSRCCOLOR, B_SRCCOLOR, false, FOG_WHITE},
    {B_ONE, B_INVSRCALPHA, false, FOG_BLACK},
    {B_INVSRCALPHA, B_ONE, true, FOG_BLACK},
    {B_DESTCOLOR, B_ZERO, false, FOG_WHITE},
    {B_DESTCOLOR, B_SRCCOLOR, false, FOG_GREY},
    {B_ZERO, B_INVSRCCOLOR, false, FOG_BLACK},
    {B_ZERO, B_ONE, false, FOG_OWN},
    {B_ONE, B_ZERO, true, FOG_OWN},
    {B_ONE, B_ZERO, true, FOG_OWN},
    {B_SRCALPHA, B_ONE, true, FOG_BLACK},
    {B_ONE, B_SRCALPHA, true, FOG_BLACK},
    {B_SRCALPHA, B_INVSRCALPHA, true, FOG_OWN},
    {B_INVSRCALPHA, B_SRCALPHA, true, FOG_OWN},
};

// Render states of a pass-level block.
constexpr uint32_t RS_FILLMODE = 8, RS_ALPHATESTENABLE = 15, RS_SRCBLEND = 19, RS_DESTBLEND = 20,
                   RS_CULLMODE = 22, RS_ALPHAREF = 24, RS_ALPHAFUNC = 25, RS_ALPHABLENDENABLE = 27,
                   RS_STENCILPASS = 55, RS_STENCILFUNC = 56;
constexpr uint32_t CMP_LESS = 2, CMP_LESSEQUAL = 4, CMP_GREATEREQUAL = 7;

// The states of one block, written with only the values that differ from their defaults.
class CStateBlock {
public:
    // `masks` is 1 or 2, since the arrays hold 64 states at most. Render states need 2 because
    // RS_STENCILFUNC is 56.
    explicit CStateBlock(uint32_t masks) : m_masks(masks) {}
    // Setting a state again replaces its value. Whether it equals the default is decided in Write,
    // not here.
    void Set(uint32_t state, uint32_t value) {
        ASSERT(state < m_masks * 32);
        m_values[state] = value;
        m_set[state >> 5] |= 1u << (state & 31);
    }
    // Emits the mask words first, then the values in ascending state order, without state numbers.
    // If states 5 and 6 alone differ from their defaults, the mask is 0x60 and two values follow,
    // three words in all. A reader has to walk the mask bits in the same order, and a state
    // missing from the mask means its default. A block with nothing to say still writes its mask
    // words, so it can be stepped over.
    template <class DefaultProc>
    void Write(TArray<uint32_t>* out, DefaultProc def) const {
        uint32_t mask[2] = {};
        for (uint32_t state = 0; state < m_masks * 32; ++state)
            if ((m_set[state >> 5] >> (state & 31)) & 1 && def(state) != m_values[state])
                mask[state >> 5] |= 1u << (state & 31);
        for (uint32_t w = 0; w < m_masks; ++w)
            out->Add(mask[w]);
        for (uint32_t state = 0; state < m_masks * 32; ++state)
            if ((mask[state >> 5] >> (state & 31)) & 1)
                out->Add(m_values[state]);
    }

private:
    uint32_t m_masks;
    uint32_t m_set[2] = {};
    uint32_t m_values[64] = {};
};

// The source word of a stage's texture coordinates; false for a choice that cannot be generated.
bool SourceWord(const GrMaterialStage& stage, uint32_t* word) {
    // A stage without a texture needs no coordinates; this is a valid result, not a failure.
    if (stage.texLayer < 0) {
        *word = NONE;
        return true;
    }
    uint32_t source;
    switch (stage.texArray) {
        case -1:
            source = 44;
            break;
        case -2:
            source = 43;
            break;
        case -3:
            source = 8232;
            break;
        default:
            if (stage.texArray < 0) {
                LogMsg(LOG_ERROR, "Texture-coordinate source %d cannot be generated.", stage.texArray);
                return false;
            }
            source = uint32_t(stage.texArray);
            break;
    }
    // Bit 0x100 marks projection and is what ApplyPass tests to build the projection mask. As an
    // example, texArray -1 with the projected and 3-D flags and a transform gives 44 + 0x100 +
    // 0x10000 = 0x1012C.
    if (stage.texFlags & TEXFLAG_PROJECTED) {
        // A projected source is a generated 3-D one; anything else in the material data is refused.
        if (!(stage.texFlags & TEXFLAG_PROCEDURAL_3D) || stage.texArray >= 0) {
            LogMsg(LOG_ERROR, "Projected texture coordinates need a generated 3-D source.");
            return false;
        }
        source += 0x100;
    }
    // A transform and the 0x200 mark exclude each other: 0x200 is added only for a generated
    // source without a transform. A plain vertex array 1 with a transform and no 3-D flag becomes
    // 0x8001.
    if (stage.texTransform >= 0)
        source += (stage.texFlags & TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
    else if (stage.texArray < 0)
        source += 0x200;
    *word = source;
    return true;
}

// The argument bits come in pairs, the lower for colour and the upper for alpha, so `shift` is 0
// for colour and 1 for alpha. If several bits are set, texture wins over diffuse and diffuse over
// the factor; with none set the result is the current value.
uint32_t FirstArg(uint32_t flags, uint32_t shift) {
    if (flags & (0x1u << shift))
        return TA_TEXTURE;
    if (flags & (0x10u << shift))
        return TA_DIFFUSE;
    if (flags & (0x4u << shift))
        return TA_TFACTOR;
    return TA_CURRENT;
}

// Uses the same colour and alpha bit pairs as FirstArg. Here the complement bit is part of the
// result, while for the first argument the caller adds it, as the operation's row can flip it.
uint32_t SecondArg(uint32_t flags, uint32_t shift) {
    uint32_t arg = TA_CURRENT;
    if (flags & (0x400u << shift))
        arg = TA_DIFFUSE;
    else if (flags & (0x100u << shift))
        arg = TA_TFACTOR;
    if (flags & (0x1000u << shift))
        arg |= TA_COMPLEMENT;
    return arg;
}

// The cache record of a material program: its tokens, and its constant names in register order
// (name i lives in register i). Rows "XT0", "XT1", ... of a built-in matrix X in consecutive
// registers are that matrix's registers, as a material file names them. False when the bytes are
// not a whole token stream of the program's kind.
bool ProgramRecord(bool pixel, uint32_t programId, Dx9ShaderRecord* record) {
    const uint32_t slot = pixel ? GR_CORE_PIXEL_PROGRAM_GET_DATA : GR_CORE_VERTEX_PROGRAM_GET_DATA;
    auto getData = reinterpret_cast<decltype(&IGrPixelProgramGetData)>(g_glCoreCallbacks[slot]);
    if (!getData)
        return false;
    uint32_t size = 0, count = 0;
    const void* data = nullptr;
    const char* const* names = nullptr;
    getData(programId, &size, &data, &count, &names);
    // At least two whole tokens are required, so reading tokens[0] below is in range. A null name
    // table is accepted only with a count of 0.
    if (!data || size < 8 || size % 4 || (count && !names)) {
        LogMsg(LOG_ERROR, "Material program %u is malformed.", programId);
        return false;
    }
    record->tokens.resize(size / 4);
    std::memcpy(record->tokens.data(), data, size);
    // The high half of the first token is the Direct3D 9 version token's mark: 0xFFFF for pixel
    // shaders, 0xFFFE for vertex shaders.
    if (record->tokens[0] >> 16 != (pixel ? 0xFFFFu : 0xFFFEu)) {
        LogMsg(LOG_ERROR, "Material program %u is not a %s program.", programId, pixel ? "pixel" : "vertex");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // An unnamed register is read by no constant.
        if (!names[i] || !*names[i])
            continue;
        const std::string name = Dx9ShaderConstantAlias(names[i]);
        const size_t n = name.size();
        // Merges matrix rows into one entry whose high half counts registers. For a built-in
        // matrix X, names XT0, XT1, XT2 in registers 4, 5 and 6 start as 0x10004 and grow to
        // 0x20004 and 0x30004.
        if (n > 2 && name[n - 2] == 'T' && name[n - 1] >= '0' && name[n - 1] <= '9') {
            const std::string matrix = name.substr(0, n - 2);
            const uint32_t row = uint32_t(name[n - 1] - '0');
            if (Dx9ShaderConstantId(matrix.c_str()) < SHADER_NAMED_CONSTANTS) {
                if (!row) {
                    record->names.push_back(matrix);
                    record->registers.push_back(i | 1u << 16);
                    continue;
                }
                if (!record->names.empty() && record->names.back() == matrix) {
                    uint32_t& last = record->registers.back();
                    // A row joins the previous entry only if it is the next row and sits in the
                    // next register. Otherwise it falls through and is recorded under its full
                    // name, so rows out of order or with a gap are not folded into the matrix.
                    if ((last >> 16) == row && (last & 0xFFFF) + row == i) {
                        last += 1u << 16;
                        continue;
                    }
                }
            }
        }
        record->names.push_back(name);
        record->registers.push_back(i | 1u << 16);
    }
    return true;
}

// Build runs once, straight after construction, and asks the core for each pass in turn, packing
// it into m_states. From then on the records are only read: ApplyPass walks one to set samplers
// and render states, to pick the fragment shader and to fill the outputs, and the GetPass methods
// expose the parts that vertex shader selection needs.
class CGlShaderStage final : public CGlShader {
public:
    CGlShaderStage(GlContext* context, uint32_t materialId) : CGlShader(context, materialId) {}
    // Gives back the references AddPrograms took, so the context's shader cache has to outlive
    // this object. Ids exist only for passes that were completed, so going up to m_passCount
    // covers them.
    ~CGlShaderStage() override {
        for (uint32_t pass = 0; pass < m_passCount; ++pass)
            for (uint32_t id : {m_pixelShaderId[pass], m_vertexShaderId[pass]})
                if (id != NONE)
                    GlShaderCacheReleaseShader(m_context->shaderCache, id);
    }
    void Build();
    bool ApplyPass(uint32_t pass, GlPassOutputs* outputs) override;
    uint32_t GetPassCount() const override { return m_passCount; }
    void GetPassPixelShader(uint32_t pass, uint32_t* pixelShaderId, uint32_t* samplerCount) const override {
        ASSERT(pass < m_passCount);
        *pixelShaderId = m_pixelShaderId[pass];
        *samplerCount = m_stageCount[pass];
    }
    // The count leaves out the last stage record, which holds pass-level data and has no texture
    // coordinates. `sources` points into m_states and lives as long as this object.
    void GetPassVertexInput(uint32_t pass, uint32_t* vertexShaderId, uint32_t* vertexFlags,
                            uint32_t* sourceCount, const uint32_t** sources) const override {
        ASSERT(pass < m_passCount);
        const uint32_t* record = Record(pass);
        *vertexShaderId = m_vertexShaderId[pass];
        *vertexFlags = record[2];
        *sourceCount = m_stageCount[pass] - 1;
        *sources = record + 3;
    }
    bool IsValid() const override { return m_passCount != 0; }

private:
    const uint32_t* Record(uint32_t pass) const { return m_states.Ptr() + m_stateOffset[pass]; }
    bool BuildPass(uint32_t pass, bool* last);
    bool BuildRecord(uint32_t pass, uint32_t n, const GrMaterialStage* stages, uint32_t passFlags);
    bool AddPrograms(uint32_t pass, const GrMaterialStage& entry);
    bool BuildStage(uint32_t index, const GrMaterialStage& stage, uint32_t* alphaReference);
    void BuildPassStates(const GrMaterialStage& entry, uint32_t passFlags, uint32_t alphaReference);

    // One bit per texture layer of the material, not per stage, gathered over all passes.
    // ApplyPass turns it into a per-stage mask.
    uint32_t m_flipMask = 0;
    // The textured stages plus the closing pass-level record, so a pass samples one texture fewer
    // than this.
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    // Offsets rather than pointers, because m_states is still growing while later passes are
    // built.
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    // The pass records back to back. With n the pass's stage count, a record holds the blend kind,
    // the flags, the vertex-colour word, then n source words, n layers and n transforms. For each
    // stage but the last there follow a texture-stage block and a sampler block, and one
    // render-state block ends the record. With n = 3 the sources start at word 3, the layers at 6,
    // the transforms at 9 and the blocks at 12. BuildRecord and ApplyPass must agree on this
    // layout.
    TArray<uint32_t> m_states;
    uint32_t m_passCount = 0;
    // A program pass's shaders in the context's cache, else NONE.
    uint32_t m_pixelShaderId[SHADER_MAX_PASSES] = {NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE};
    // NONE is written out for each pass because an element left off the list would be 0, which the
    // code takes for a registered id.
    uint32_t m_vertexShaderId[SHADER_MAX_PASSES] = {NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE};
};

// Stops at the first pass that cannot be built and keeps the ones before it. If that is pass 0,
// the count stays 0 and IsValid returns false.
void CGlShaderStage::Build() {
    for (uint32_t pass = 0; pass < SHADER_MAX_PASSES; ++pass) {
        bool last = false;
        if (!BuildPass(pass, &last))
            break;
        m_passCount = pass + 1;
        if (last)
            break;
    }
    m_states.SetAlloc(m_states.Count(), m_states.Count());
}

bool CGlShaderStage::BuildPass(uint32_t pass, bool* last) {
    ASSERT(pass < SHADER_MAX_PASSES);
    auto getPass =
        reinterpret_cast<decltype(&IGrMaterialGetPass)>(g_glCoreCallbacks[GR_CORE_MATERIAL_GET_PASS]);
    if (!getPass)
        return false;
    const uint32_t start = m_states.Count();
    // When a pass cannot be expressed, the core is asked again with one stage fewer allowed. The
    // limit stops at 2, which is one textured stage and the pass-level record.
    for (uint32_t limit = SHADER_MAX_STAGES; limit >= 2; --limit) {
        // Cleared on each attempt, so nothing from a longer attempt remains in the records.
        GrMaterialStage stages[SHADER_MAX_STAGES] = {};
        m_stageCount[pass] = limit;
        uint32_t passFlags = 0;
        uint32_t flipMask = 0;
        if (!getPass(m_materialId, pass, m_stageCount, stages, &passFlags, &flipMask, last))
            return false;
        const uint32_t n = m_stageCount[pass];
        // The count comes back from the core's material data: never trust it past the records.
        if (n < 1 || n > limit) {
            LogMsg(LOG_ERROR, "Invalid shader data for %u.", m_materialId);
            return false;
        }
        m_stateOffset[pass] = start;
        if (BuildRecord(pass, n, stages, passFlags)) {
            // Merged only once the record is built, so the mask of a rejected attempt does not
            // leak in.
            m_flipMask |= flipMask;
            return true;
        }
        // Drops the half-written record. The next attempt, or the end of the build, then finds
        // m_states ending at the last complete pass.
        m_states.SetCount(start);
    }
    return false;
}

bool CGlShaderStage::BuildRecord(uint32_t pass, uint32_t n, const GrMaterialStage* stages,
                                 uint32_t passFlags) {
    // The last record describes the pass, not a texture: its colorOp is the blend kind, and it
    // carries the program ids and the wireframe flag.
    const GrMaterialStage& entry = stages[n - 1];
    // A program pass samples its stages' textures with its own programs; it needs its pixel program.
    if (entry.pixelProgram == NONE && entry.vertexProgram != NONE)
        return false;
    uint32_t flags = 0;
    bool keepDepthTest = false;
    bool vertexColor = false;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const GrMaterialStage& s = stages[i];
        if (s.texFlags & 0x80000)
            keepDepthTest = true;
        // 0x30 is the diffuse bit of FirstArg for colour and for alpha together.
        if ((s.texFlags & 0x60) || (s.argBits & 0x30))
            vertexColor = true;
        if (s.texTransform >= 0) {
            flags |= 0x800;
            if (s.texFlags & TEXFLAG_BUMP_MATRIX)
                flags |= 0x400;
        }
    }
    // Applies only to passes after the first, and one stage with texture flag 0x80000 is enough to
    // suppress it.
    if (pass && (passFlags & 0x44000000) && !keepDepthTest)
        flags |= 0x10;
    if (passFlags & 0x1800020)
        flags |= 0x4;
    else if (passFlags & 0x40)
        flags |= 0x8;
    if (passFlags & 0x80000000)
        flags |= 0x1000;
    m_states.Add(entry.colorOp);
    m_states.Add(flags);
    m_states.Add(vertexColor ? 1 : 0);
    // The last record gets NONE in all three arrays. This keeps each array n long, so ApplyPass
    // can find them at multiples of n.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t word = NONE;
        if (i + 1 < n && !SourceWord(stages[i], &word))
            return false;
        m_states.Add(word);
    }
    for (uint32_t i = 0; i < n; ++i)
        m_states.Add(i + 1 < n ? uint32_t(stages[i].texLayer) : NONE);
    for (uint32_t i = 0; i < n; ++i) {
        const GrMaterialStage& s = stages[i];
        // 0x100 on top of the transform number marks a bump matrix: transform 2 is stored as 2, or
        // as 0x102 with the flag.
        m_states.Add(i + 1 == n || s.texTransform < 0
                         ? NONE
                         : uint32_t(s.texTransform) + ((s.texFlags & TEXFLAG_BUMP_MATRIX) ? 0x100 : 0));
    }
    uint32_t alphaReference = 0;
    for (uint32_t i = 0; i + 1 < n; ++i)
        if (!BuildStage(i, stages[i], &alphaReference))
            return false;
    // BuildPassStates indexes BLENDS with this value, so the check has to come before it.
    if (entry.colorOp >= 23) {
        LogMsg(LOG_ERROR, "Invalid shader data for %u.", m_materialId);
        return false;
    }
    // Registering programs comes after the last check that can fail. A rejected attempt therefore
    // leaves no cache reference behind for the retry to overwrite.
    if (entry.pixelProgram != NONE && !AddPrograms(pass, entry))
        return false;
    BuildPassStates(entry, passFlags, alphaReference);
    m_stageCount[pass] = n;
    return true;
}

// Both programs are read before either is registered, so a bad vertex program does not leave the
// pixel program's reference held. Without a vertex program the id stays NONE and the pass keeps
// its fixed-function vertex shader.
bool CGlShaderStage::AddPrograms(uint32_t pass, const GrMaterialStage& entry) {
    GlShaderCache* cache = m_context->shaderCache;
    Dx9ShaderRecord pixel, vertex;
    if (!ProgramRecord(true, entry.pixelProgram, &pixel) ||
        (entry.vertexProgram != NONE && !ProgramRecord(false, entry.vertexProgram, &vertex)))
        return false;
    m_pixelShaderId[pass] = GlShaderCacheAddRecord(cache, std::move(pixel));
    if (entry.vertexProgram != NONE)
        m_vertexShaderId[pass] = GlShaderCacheAddRecord(cache, std::move(vertex));
    return true;
}

// Appends two blocks to m_states, texture-stage states and then sampler states. A false return
// means this stage cannot be expressed, and makes BuildPass retry with fewer stages.
bool CGlShaderStage::BuildStage(uint32_t index, const GrMaterialStage& s, uint32_t* alphaReference) {
    if (s.colorOp >= 24 || s.alphaOp >= 24)
        return false;
    const OpRow& color = OPS[s.colorOp];
    const OpRow& alpha = OPS[s.alphaOp];
    if (color.op == TOP_UNSUPPORTED || (s.alphaOp != OP_SELECT_ARG2 && alpha.op == TOP_UNSUPPORTED))
        return false;
    // The first stage has no current colour to read.
    if (!index && (FirstArg(s.argBits, 0) == TA_CURRENT ||
                   (s.alphaOp != OP_SELECT_ARG2 && FirstArg(s.argBits, 1) == TA_CURRENT)))
        return false;
    CStateBlock stage(1);
    auto args = [&](const OpRow& row, uint32_t shift, uint32_t arg1, uint32_t arg2) {
        uint32_t first = FirstArg(s.argBits, shift);
        // The stage's complement bit and the row's cancel each other. Operation 15 complements by
        // itself: argBits 0x01 gives a complemented texture (0x12), while 0x41 gives the plain
        // texture (2).
        if (((s.argBits & (0x40u << shift)) != 0) != row.complement)
            first |= TA_COMPLEMENT;
        const uint32_t second = SecondArg(s.argBits, shift);
        stage.Set(arg1, row.swap ? second : first);
        stage.Set(arg2, row.swap ? first : second);
    };
    stage.Set(TSS_COLOROP, color.op);
    args(color, 0, TSS_COLORARG1, TSS_COLORARG2);
    // Selecting the second argument writes no alpha arguments, which leaves them at their
    // defaults, and does not touch the alpha-test reference.
    if (s.alphaOp == OP_SELECT_ARG2) {
        stage.Set(TSS_ALPHAOP, TOP_SELECTARG2);
    } else {
        stage.Set(TSS_ALPHAOP, alpha.op);
        args(alpha, 1, TSS_ALPHAARG1, TSS_ALPHAARG2);
        // The last stage with its own alpha decides the alpha-test reference.
        *alphaReference = s.texFlags & TEXFLAG_ALPHA_REFERENCE;
    }
    CStateBlock sampler(1);
    if (s.texLayer >= 0) {
        // The metrics are read while building and their effect is stored in the record, so a later
        // change does not alter a material that is already built.
        uint32_t metric12 = 0;
        GlCoreGetMetric(m_context, 12, &metric12);
        const bool bump = s.colorOp == OP_BUMP_ENV || s.alphaOp == OP_BUMP_ENV;
        sampler.Set(SAMP_MAGFILTER, TEXF_LINEAR);
        // Bump stages keep linear minification even when the metric or the stage flag asks for
        // anisotropy.
        if (((s.texFlags & 0x2000) || metric12 == 1) && !bump) {
            sampler.Set(SAMP_MINFILTER, TEXF_ANISOTROPIC);
            sampler.Set(SAMP_MAXANISOTROPY, 4);
        } else {
            sampler.Set(SAMP_MINFILTER, TEXF_LINEAR);
        }
        // Flag 0x10000 forces point mip selection whatever the metrics say. Otherwise any one of
        // shaderMetric14, flag 0x20000 or metric 12 being 1 is enough for linear.
        const bool point = (!m_context->shaderMetric14 && !(s.texFlags & 0x20000) && metric12 != 1) ||
                           (s.texFlags & 0x10000);
        sampler.Set(SAMP_MIPFILTER, point ? TEXF_POINT : TEXF_LINEAR);
        // The bias is stored as the bit pattern of a float, since a block holds 32-bit words.
        if (s.texFlags & 0x8000)
            sampler.Set(SAMP_MIPMAPLODBIAS, 0xBF000000);  // -0.5f
        else if (s.texFlags & 0x4000)
            sampler.Set(SAMP_MIPMAPLODBIAS, 0x3F000000);  // 0.5f
        if (s.texFlags & 0x80)
            sampler.Set(SAMP_ADDRESSU, TADDRESS_CLAMP);
        if (s.texFlags & 0x100)
            sampler.Set(SAMP_ADDRESSV, TADDRESS_CLAMP);
        if (s.texFlags & TEXFLAG_PROJECTED)
            stage.Set(TSS_TEXTURETRANSFORMFLAGS, TTFF_PROJECTED);
    }
    // Stage defaults depend on the stage index, hence the lambda. The sampler block is written
    // even without a texture, as a lone zero mask, because ApplyPass steps over two blocks per
    // stage.
    stage.Write(&m_states, [index](uint32_t state) { return GlTssDefault(index, state); });
    sampler.Write(&m_states, GlSamplerStateDefault);
    return true;
}

void CGlShaderStage::BuildPassStates(const GrMaterialStage& entry, uint32_t passFlags,
                                     uint32_t alphaReference) {
    CStateBlock render(2);
    const uint32_t kind = entry.colorOp;
    const BlendRow& blend = BLENDS[kind];
    if (kind) {
        render.Set(RS_ALPHABLENDENABLE, 1);
        render.Set(RS_SRCBLEND, blend.src);
        render.Set(RS_DESTBLEND, blend.dest);
    }
    if (blend.alphaTest) {
        render.Set(RS_ALPHATESTENABLE, 1);
        // Greater-or-equal 0 lets every alpha value pass, so for this kind the test rejects
        // nothing.
        if (kind == 5) {
            render.Set(RS_ALPHAFUNC, CMP_GREATEREQUAL);
            render.Set(RS_ALPHAREF, 0);
        } else {
            // Kinds 1 and 2 split the alpha range without overlap: with r = 128, kind 1 keeps
            // alpha of 128 and above, and kind 2 keeps alpha up to 255 - 128 = 127. With the
            // alpha-reference flag r is 192, so kind 2 keeps alpha up to 63.
            const uint32_t r = alphaReference ? 192 : (kind == 1 || kind == 2) ? 128 : 1;
            const bool below = kind == 2 || kind == 8;
            render.Set(RS_ALPHAFUNC, below ? CMP_LESSEQUAL : CMP_GREATEREQUAL);
            render.Set(RS_ALPHAREF, below ? 255 - r : r);
        }
    }
    render.Set(RS_CULLMODE, (passFlags & 4) ? 3 : (passFlags & 8) ? 2 : 1);
    if (entry.texFlags & TEXFLAG_WIREFRAME)
        render.Set(RS_FILLMODE, 2);
    // The first matching bit wins. The third case changes the comparison and leaves the stencil
    // operation at its default, while the others do the reverse.
    if (passFlags & 0x800000)
        render.Set(RS_STENCILPASS, 4);
    else if (passFlags & 0x1000000)
        render.Set(RS_STENCILPASS, 5);
    else if (passFlags & 0x2000000)
        render.Set(RS_STENCILFUNC, CMP_LESS);
    else
        render.Set(RS_STENCILPASS, 3);
    render.Write(&m_states, GlRenderStateDefault);
}

// The words of a block with `masks` mask words at `block`.
uint32_t BlockWords(const uint32_t* block, uint32_t masks) {
    uint32_t words = masks;
    for (uint32_t i = 0; i < masks; ++i)
        words += uint32_t(__builtin_popcount(block[i]));
    return words;
}

bool CGlShaderStage::ApplyPass(uint32_t pass, GlPassOutputs* outputs) {
    if (pass >= m_passCount)
        return false;
    GlContext* c = m_context;
    const uint32_t n = m_stageCount[pass];
    const uint32_t* record = Record(pass);
    // The blend kind may replace the context's fog colour, so it is set again for each pass while
    // fog is on.
    if (c->fogEnabled)
        GlRenderStateSet(c, GL_RS_FOG_COLOR, GlShaderFogColor(record[0], c->fogColorWord));
    const uint32_t* sources = record + 3;
    const uint32_t* layers = record + 3 + n;
    const uint32_t* stageWords = record + 3 + 3 * n;
    const uint32_t* block = stageWords;
    uint32_t flipMask = 0;
    uint32_t projectionMask = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // Steps over the texture-stage block, which only the generated fragment shader uses; the
        // sampler block behind it is applied to sampler i.
        block += BlockWords(block, 1);
        const uint32_t words = BlockWords(block, 1);
        GlSamplerStateApplyBlock(c, i, words, block);
        block += words;
        // Moves the flip bit from layer to stage. With layers {2, 0} and m_flipMask 0x4, stage 0
        // gets the bit. The bound keeps the shift valid and also skips a layer of NONE.
        if (layers[i] < 32 && ((m_flipMask >> layers[i]) & 1))
            flipMask |= 1u << i;
        // NONE has bit 0x100 set as well, so it must be ruled out first.
        if (sources[i] != NONE && (sources[i] & 0x100))
            projectionMask |= 1u << i;
    }
    // Stays null for a generated fragment shader, which has no constant map.
    const GlConstantMap* constants = nullptr;
    if (m_pixelShaderId[pass] != NONE)
        c->drawSelected.fragmentShader = GlShaderCacheGetPixelShader(
            c->shaderCache, &constants, m_pixelShaderId[pass], flipMask, projectionMask);
    else
        c->drawSelected.fragmentShader =
            GlShaderCacheGetTssShader(c->shaderCache, flipMask, projectionMask, record[2], record[1],
                                      uint32_t(block - stageWords), stageWords);
    // After the loop `block` stands on the render-state block. That same position gave the
    // generator the length of the stage words above, so the two uses depend on the loop having
    // covered every stage.
    GlRenderStateApplyBlock(c, BlockWords(block, 2), block);
    outputs->constants = constants;
    outputs->samplerCount = n - 1;
    // The arrays handed out point into this object's records, which do not change after Build; the
    // caller must not keep them beyond the shader's life.
    outputs->samplerLayers = reinterpret_cast<const int32_t*>(layers);
    outputs->texCoordCount = n - 1;
    outputs->texSources = sources;
    outputs->transforms = reinterpret_cast<const int32_t*>(record + 3 + 2 * n);
    outputs->passFlags = record[1];
    return true;
}

}  // namespace GlShaderStageDetail

// A kind outside the table keeps the given colour. Kind 3, for example, returns opaque black
// whatever `fogColor` is, and kind 7 returns `fogColor`.
uint32_t GlShaderFogColor(uint32_t blendKind, uint32_t fogColor) {
    if (blendKind >= 23)
        return fogColor;
    const uint32_t forced = GlShaderStageDetail::BLENDS[blendKind].fog;
    return forced == GlShaderStageDetail::FOG_OWN ? fogColor : forced;
}

// Returns an object even when no pass could be built, so the caller has to ask IsValid. The
// material's bit is set in that case too, provided the core supplied the callback.
CGlShader* GlShaderStageCreate(GlContext* context, uint32_t materialId) {
    auto* shader = new GlShaderStageDetail::CGlShaderStage(context, materialId);
    shader->Build();
    if (auto setBit = reinterpret_cast<decltype(&IGrIdSetBit)>(g_glCoreCallbacks[GR_CORE_ID_SET_BIT]))
        setBit(context->deviceId, DDI_ID_MATERIAL_SHADER, materialId);
    return shader;
}
