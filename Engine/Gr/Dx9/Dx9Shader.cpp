/*
 * Keeps the device's render, sampler and texture-stage states in step with a cache, and owns the
 * table of shader objects by id. A set mask bit means the cache holds the device's value; a clear
 * bit on a state with a default means the device is at that default, which Dx9ShaderResetStates
 * establishes. For a pass, Dx9ShaderBeginPass finds or creates the shader and applies its states,
 * and Dx9ShaderSelectVertexShader, which needs that shader to exist already, sets the vertex
 * shader, vertex format and constants. A state written to the device around the cache would make
 * later comparisons skip calls that are needed.
 */
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"

#include <bit>
#include <cstring>

namespace Dx9ShaderDetail {

constexpr uint32_t NODEF = SHADER_NODEF;

// A state with a value here is a managed one: Dx9ShaderResetStates writes that value to the
// device, and a later block that lacks the state brings it back. NODEF marks the states that have
// no value to return to, so a state added to the blocks needs a case here too.
constexpr uint32_t RenderDefault(uint32_t state) {
    switch (state) {
        case D3DRS_FILLMODE:
            return D3DFILL_SOLID;
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHAREF:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_FOGCOLOR:
            return 0;
        case D3DRS_SRCBLEND:
            return D3DBLEND_ONE;
        case D3DRS_DESTBLEND:
            return D3DBLEND_ZERO;
        case D3DRS_CULLMODE:
            return D3DCULL_CCW;
        case D3DRS_ALPHAFUNC:
        case D3DRS_STENCILFUNC:
            return D3DCMP_ALWAYS;
        case D3DRS_STENCILPASS:
            return D3DSTENCILOP_KEEP;
        default:
            return NODEF;
    }
}

// ADDRESSW wraps like U and V: it is the device's own default, and a stage that clamps W would
// otherwise keep clamping for every later pass.
constexpr uint32_t SamplerDefault(uint32_t state) {
    switch (state) {
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
        case D3DSAMP_ADDRESSW:
            return D3DTADDRESS_WRAP;
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
            return D3DTEXF_POINT;
        case D3DSAMP_MIPFILTER:
        case D3DSAMP_MIPMAPLODBIAS:
            return 0;
        case D3DSAMP_MAXANISOTROPY:
            return 1;
        default:
            return NODEF;
    }
}

constexpr uint32_t StageDefault(uint32_t stage, uint32_t state) {
    switch (state) {
        case D3DTSS_COLOROP:
            // Stage 0 multiplies the texture with the current colour, which at stage 0 is the
            // diffuse colour. Later stages are disabled, and Direct3D stops the cascade at the
            // first stage whose colour operation is disabled.
            return stage ? D3DTOP_DISABLE : D3DTOP_MODULATE;
        case D3DTSS_ALPHAOP:
            return stage ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
        case D3DTSS_COLORARG1:
        case D3DTSS_ALPHAARG1:
            return D3DTA_TEXTURE;
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAARG2:
            return D3DTA_CURRENT;
        case 7:
        case 8:
        case 9:
        case 10:
        case D3DTSS_TEXTURETRANSFORMFLAGS:
            return 0;
        case D3DTSS_TEXCOORDINDEX:
            // Each stage reads the texture coordinate set of its own number, so stage 2 defaults
            // to set 2. This is why the default depends on the stage.
            return stage;
        default:
            return NODEF;
    }
}

// Sets the states of a block's mask that differ from the cache and returns the rest of the
// managed states to their defaults; the cache then holds the block's mask.
template <class SetProc, class DefaultProc>
const uint32_t* ApplyMasked(uint32_t* cacheMask, uint32_t* cache, uint32_t base, uint32_t mask,
                            const uint32_t* values, SetProc set, DefaultProc def) {
    // Stale states are those the last block set and this one lacks; stale & (stale - 1) drops the
    // lowest set bit each round. With a cache mask of 0110 and a new mask of 0011, stale is 0100,
    // so only bit 2 returns to its default.
    for (uint32_t stale = *cacheMask & ~mask; stale; stale &= stale - 1) {
        const uint32_t bit = uint32_t(std::countr_zero(stale));
        set(base + bit, def(base + bit));
    }
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
        const uint32_t bit = uint32_t(std::countr_zero(bits));
        // Values are packed without gaps in ascending bit order, so one is consumed for each set
        // bit even when the device call below is skipped.
        const uint32_t value = *values++;
        // The mask is tested before the value because a cache entry keeps its old number after its
        // state went back to the default. Comparing the value alone could match that leftover and
        // skip a call the device needs.
        if (!(*cacheMask & (1u << bit)) || cache[bit] != value) {
            set(base + bit, value);
            cache[bit] = value;
        }
    }
    *cacheMask = mask;
    return values;
}

}  // namespace Dx9ShaderDetail

uint32_t Dx9ShaderRenderStateDefault(uint32_t index) {
    ASSERT(index < SHADER_RS_COUNT);
    const uint32_t result = Dx9ShaderDetail::RenderDefault(index);
    // Reaching this means that a block or a cached state used a state that cannot be restored.
    // Callers that only want to know use Dx9ShaderRenderStateHasDefault, which does not assert.
    if (result == SHADER_NODEF) {
        LogMsg(LOG_ERROR, "index %u", index);
        AssertFailed("result != NODEF", __FILE__, __LINE__);
    }
    return result;
}

uint32_t Dx9ShaderSamplerStateDefault(uint32_t index) {
    ASSERT(index < SHADER_SAMPLER_STATE_COUNT);
    const uint32_t result = Dx9ShaderDetail::SamplerDefault(index);
    if (result == SHADER_NODEF)
        AssertFailed("result != NODEF", __FILE__, __LINE__);
    return result;
}

uint32_t Dx9ShaderStageStateDefault(uint32_t stage, uint32_t index) {
    ASSERT(index < SHADER_TSS_COUNT);
    const uint32_t result = Dx9ShaderDetail::StageDefault(stage, index);
    if (result == SHADER_NODEF)
        AssertFailed("result != NODEF", __FILE__, __LINE__);
    return result;
}

bool Dx9ShaderRenderStateHasDefault(uint32_t index) {
    // The range is tested first, so an index beyond the table gives false where
    // Dx9ShaderRenderStateDefault would assert.
    return index < SHADER_RS_COUNT && Dx9ShaderDetail::RenderDefault(index) != SHADER_NODEF;
}
bool Dx9ShaderSamplerStateHasDefault(uint32_t index) {
    return index < SHADER_SAMPLER_STATE_COUNT && Dx9ShaderDetail::SamplerDefault(index) != SHADER_NODEF;
}
bool Dx9ShaderStageStateHasDefault(uint32_t stage, uint32_t index) {
    return index < SHADER_TSS_COUNT && Dx9ShaderDetail::StageDefault(stage, index) != SHADER_NODEF;
}

void Dx9ShaderSetRenderState(Dx9Context* context, uint32_t renderState, uint32_t value) {
    ASSERT(renderState < SHADER_RS_COUNT);
    Dx9StateCache& s = context->states;
    // The mask holds 32 states to a word: state 27 is bit 27 of word 0, and state 52 is bit 20 of
    // word 1.
    const uint32_t word = renderState >> 5;
    const uint32_t bit = 1u << (renderState & 31);
    const bool cached = (s.renderMask[word] & bit) != 0;
    const uint32_t current = cached ? s.render[renderState] : Dx9ShaderDetail::RenderDefault(renderState);
    // A state that is neither cached nor has a default has an unknown value on the device, so it
    // is set without a comparison.
    if (cached || current != SHADER_NODEF) {
        if (current == value)
            return;
    }
    DxCheckResult(context->device->SetRenderState(renderState, value));
    // Going back to the default clears the bit rather than caching the value, so the next block
    // does not see the state as stale and restore it again. Setting D3DRS_ALPHABLENDENABLE to 1
    // sets its bit, and setting it to 0 afterwards clears it.
    if (value == Dx9ShaderDetail::RenderDefault(renderState)) {
        s.renderMask[word] &= ~bit;
    } else {
        s.renderMask[word] |= bit;
        s.render[renderState] = value;
    }
}

uint32_t Dx9ShaderBlockWords(const uint32_t* block, uint32_t masks) {
    // The mask words count themselves, and each set bit adds one value. Two masks with three bits
    // and none give 2 + 3 + 0 = 5 words.
    uint32_t words = masks;
    for (uint32_t i = 0; i < masks; ++i)
        words += uint32_t(std::popcount(block[i]));
    return words;
}

const uint32_t* Dx9ShaderApplyRenderStates(Dx9Context* context, uint32_t count, const uint32_t* block) {
    using namespace Dx9ShaderDetail;
    // The count includes both masks, which are present even when one is zero. It must agree with
    // the set bits, because the values are walked by bit and not by count.
    ASSERT(count >= 2);
    const uint32_t bits = uint32_t(std::popcount(block[0]) + std::popcount(block[1]));
    ASSERT(count == 2 + bits);
    Dx9StateCache& s = context->states;
    IDirect3DDevice9* device = context->device;
    auto set = [device](uint32_t state, uint32_t value) {
        DxCheckResult(device->SetRenderState(state, value));
    };
    // Both masks' stale states go back first, so that a state never returns to its default after
    // the block set it.
    for (uint32_t w = 0; w < 2; ++w) {
        for (uint32_t stale = s.renderMask[w] & ~block[w]; stale; stale &= stale - 1) {
            const uint32_t state = w * 32 + uint32_t(std::countr_zero(stale));
            set(state, Dx9ShaderRenderStateDefault(state));
        }
        // With the stale bits cleared here, the stale loop in ApplyMasked finds nothing, and each
        // state is restored just once.
        s.renderMask[w] &= block[w];
    }
    const uint32_t* values = block + 2;
    for (uint32_t w = 0; w < 2; ++w)
        values = ApplyMasked(&s.renderMask[w], s.render + w * 32, w * 32, block[w], values, set,
                             Dx9ShaderRenderStateDefault);
    const uint32_t* term = block + count;
    const uint32_t* state = values;
    // The walk over the mask bits must end exactly where count says that the block ends. Callers
    // use the returned pointer as the start of whatever follows.
    ASSERT(state == term);
    return values;
}

namespace Dx9ShaderDetail {

// A sampler or texture-stage block for slot n of the caches: one mask, then its values.
template <class SetProc, class DefaultProc>
const uint32_t* ApplySlotBlock(uint32_t* mask, uint32_t* cache, uint32_t count, const uint32_t* block,
                               SetProc set, DefaultProc def) {
    ASSERT(count >= 1);
    const uint32_t bits = uint32_t(std::popcount(block[0]));
    ASSERT(count == 1 + bits);
    // The base is 0 because each slot has a mask and a cache row of its own, and the slot number
    // is already bound in set and, for texture stages, in def.
    const uint32_t* state = ApplyMasked(mask, cache, 0, block[0], block + 1, set, def);
    const uint32_t* term = block + count;
    ASSERT(state == term);
    return state;
}

}  // namespace Dx9ShaderDetail

const uint32_t* Dx9ShaderApplySamplerStates(Dx9Context* context, uint32_t sampler, uint32_t count,
                                            const uint32_t* block) {
    ASSERT(sampler < SHADER_CACHED_STAGES);
    IDirect3DDevice9* device = context->device;
    auto set = [device, sampler](uint32_t state, uint32_t value) {
        DxCheckResult(device->SetSamplerState(sampler, state, value));
    };
    return Dx9ShaderDetail::ApplySlotBlock(&context->states.samplerMask[sampler],
                                           context->states.sampler[sampler], count, block, set,
                                           Dx9ShaderSamplerStateDefault);
}

const uint32_t* Dx9ShaderApplyStageStates(Dx9Context* context, uint32_t stage, uint32_t count,
                                          const uint32_t* block) {
    ASSERT(stage < SHADER_CACHED_STAGES);
    IDirect3DDevice9* device = context->device;
    auto set = [device, stage](uint32_t state, uint32_t value) {
        DxCheckResult(device->SetTextureStageState(stage, state, value));
    };
    // The default lookup needs the stage as well, because the operations and the coordinate index
    // differ by stage. ApplyMasked passes only the state, so the stage is captured here.
    auto def = [stage](uint32_t state) { return Dx9ShaderStageStateDefault(stage, state); };
    return Dx9ShaderDetail::ApplySlotBlock(&context->states.stageMask[stage], context->states.stage[stage],
                                           count, block, set, def);
}

void Dx9ShaderResetStates(Dx9Context* context) {
    using namespace Dx9ShaderDetail;
    Dx9StateCache& s = context->states;
    // Clearing the masks declares that every managed state is at its default, and the loops below
    // make that true on the device. The sampler and stage values can stay as they are, since an
    // entry whose mask bit is clear is not read.
    std::memset(s.renderMask, 0, sizeof(s.renderMask));
    std::memset(s.render, 0, sizeof(s.render));
    std::memset(s.samplerMask, 0, sizeof(s.samplerMask));
    std::memset(s.stageMask, 0, sizeof(s.stageMask));
    // Forgetting the shaders and the vertex format makes the next selection set them again instead
    // of trusting what was bound before the reset.
    s.pixelShader = nullptr;
    s.vertexShader = nullptr;
    s.vertexFormatSet = false;
    s.fogColorSet = false;
    if (!context->shaderCache)
        context->shaderCache = Dx9ShaderCacheCreate(context);
    IDirect3DDevice9* device = context->device;
    // These calls go straight to the device. Dx9ShaderSetRenderState would skip each of them,
    // because with the masks cleared it takes the device to be at its defaults already.
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (RenderDefault(state) != NODEF)
            DxCheckResult(device->SetRenderState(state, RenderDefault(state)));
    for (uint32_t n = 0; n < 8; ++n) {
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (SamplerDefault(state) != NODEF)
                DxCheckResult(device->SetSamplerState(n, state, SamplerDefault(state)));
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state)
            if (StageDefault(n, state) != NODEF)
                DxCheckResult(device->SetTextureStageState(n, state, StageDefault(n, state)));
    }
    // The constant caches are not cleared but uploaded whole, so the device matches them again.
    // Dx9ShaderSelectVertexShader relies on this when it skips a register whose cached value is
    // equal.
    DxCheckResult(device->SetPixelShaderConstantF(0, s.psConstants[0], SHADER_PS_CONSTANT_REGISTERS));
    DxCheckResult(device->SetVertexShaderConstantF(0, s.vsConstants[0], SHADER_VS_CONSTANT_REGISTERS));
}

void Dx9ShaderOverlayStates(Dx9Context* context) {
    Dx9StateCache& s = context->states;
    // A bound pixel shader would override the texture stages set up below. The cached pointer is
    // cleared too, so that later code sees that none is bound.
    if (s.pixelShader) {
        DxCheckResult(context->device->SetPixelShader(nullptr));
        s.pixelShader = nullptr;
    }
    // Values follow the ascending order of the state numbers, not the order in which the mask is
    // written: source blend, destination blend, then blend enable. Managed render states missing
    // from the block, such as culling and alpha test, return to their defaults.
    static const uint32_t RENDER[] = {
        (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0,
        D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    static const uint32_t SAMPLER[] = {(1u << D3DSAMP_MAGFILTER) | (1u << D3DSAMP_MINFILTER), D3DTEXF_POINT,
                                       D3DTEXF_POINT};
    // Colour becomes texture times diffuse. D3DTSS_ALPHAARG2 is not in the block and so falls back
    // to D3DTA_CURRENT, which at stage 0 is the diffuse colour, making alpha a product of the same
    // two.
    static const uint32_t STAGE[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) |
                                         (1u << D3DTSS_COLORARG2) | (1u << D3DTSS_ALPHAOP) |
                                         (1u << D3DTSS_ALPHAARG1),
                                     D3DTOP_MODULATE,
                                     D3DTA_TEXTURE,
                                     D3DTA_DIFFUSE,
                                     D3DTOP_MODULATE,
                                     D3DTA_TEXTURE};
    // The counts are masks plus values: 2 + 3, 1 + 2 and 1 + 5. Only slot 0 of the samplers and
    // stages is touched; the other slots keep what the last pass set.
    Dx9ShaderApplyRenderStates(context, 5, RENDER);
    Dx9ShaderApplySamplerStates(context, 0, 3, SAMPLER);
    Dx9ShaderApplyStageStates(context, 0, 6, STAGE);
}

// ---- Shader objects ----

CDx9Shader::CDx9Shader(Dx9Context* context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {
    // The object enters itself in the table, so the table must have been grown to hold the id and
    // the slot must be empty. A second shader for an id can be constructed only after the first is
    // deleted.
    ASSERT(shaderId < context->shaderCount);
    ASSERT(!context->shaderArray[shaderId]);
    context->shaderArray[shaderId] = this;
}

CDx9Shader::~CDx9Shader() {
    // The destructor clears the slot, so deleting a shader is enough to unregister it, and the
    // table must still be allocated at that point.
    ASSERT(m_context->shaderArray[m_shaderId] == this);
    m_context->shaderArray[m_shaderId] = nullptr;
}

void Dx9ShaderGrow(Dx9Context* context, uint32_t count) {
    if (count <= context->shaderCount)
        return;
    context->shaderArray = static_cast<CDx9Shader**>(
        MemRealloc(context->shaderArray, count * sizeof(CDx9Shader*), 0, __FILE__, __LINE__));
    // Reallocation leaves the added slots undefined, and Dx9ShaderGet reads an empty slot as a
    // shader not yet created. The table may also move, so no pointer into it may be kept across a
    // growth.
    for (uint32_t i = context->shaderCount; i < count; ++i)
        context->shaderArray[i] = nullptr;
    context->shaderCount = count;
}

CDx9Shader* Dx9ShaderGet(Dx9Context* context, uint32_t shaderId) {
    // The table must hold shaderId before the lookup, and before a constructor stores its object
    // there. Id 9 needs a count of 10.
    Dx9ShaderGrow(context, shaderId + 1);
    if (CDx9Shader* shader = context->shaderArray[shaderId])
        return shader;
    auto isBinary = Dx9Callback<decltype(&IGrMaterialIsBinary)>(GR_CORE_MATERIAL_IS_BINARY);
    if (isBinary && isBinary(shaderId)) {
        CDx9Shader* binary = Dx9ShaderBinaryCreate(context, shaderId);
        if (binary->GetPassCount())
            return binary;
        // A binary shader without passes is dropped in favour of the fixed-function one. It has to
        // be deleted first, because the constructor of the next shader asserts that the slot is
        // empty.
        delete binary;
        CDx9Shader* shader = context->shaderArray[shaderId];
        ASSERT(!shader);
    }
    CDx9Shader* shader = Dx9ShaderStageCreate(context, shaderId);
    ASSERT(shader);
    return shader;
}

CDx9Shader* Dx9ShaderBeginPass(Dx9Context* context, uint32_t shaderId, uint32_t pass, Dx9PassOutputs* outputs,
                               bool* lastPass) {
    CDx9Shader* shader = Dx9ShaderGet(context, shaderId);
    const uint32_t passes = shader->GetPassCount();
    // Without passes *lastPass is not written, so the caller has to test the returned pointer
    // first.
    if (!passes)
        return nullptr;
    *lastPass = pass == passes - 1;
    // *lastPass is already set at this point, so it is valid even when the pass cannot be drawn
    // and null is returned. With three passes it is true for pass 2.
    return shader->ApplyPass(pass, outputs) ? shader : nullptr;
}

void Dx9ShaderDestroy(Dx9Context* context, uint32_t shaderId) {
    if (shaderId < context->shaderCount && context->shaderArray[shaderId]) {
        delete context->shaderArray[shaderId];
        ASSERT(context->shaderArray[shaderId] == NULL);
    }
}

void Dx9ShaderDestroyAll(Dx9Context* context) {
    // Each destructor writes to its slot in shaderArray, so the array is freed only after this
    // loop. Empty slots are null, which delete accepts.
    for (uint32_t i = 0; i < context->shaderCount; ++i)
        delete context->shaderArray[i];
    MemFree(context->shaderArray);
    context->shaderArray = nullptr;
    context->shaderCount = 0;
    Dx9ShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
    // The cached pointers must not outlive the shader cache: a new shader at the same address
    // would compare equal and never be set. Dx9ShaderResetStates creates the cache anew when it
    // finds none.
    context->states.vertexShader = nullptr;
    context->states.pixelShader = nullptr;
}

uint32_t Dx9ShaderValidate(Dx9Context* context, uint32_t shaderId) {
    // Validation creates the shader if it does not exist yet, and it stays in the table
    // afterwards.
    return Dx9ShaderGet(context, shaderId)->IsValid() ? DDI_OK : DDI_ERR_FAILED;
}

// ---- Vertex-shader selection ----

uint32_t Dx9ShaderVertexKey(const Dx9Context* context, uint32_t keyBits, uint32_t itemFlags,
                            uint32_t directional, uint32_t omni) {
    if (itemFlags & 0x800)
        keyBits |= 8;
    // Fog takes two bits: 2 when fog is off or the item opts out with 0x100, 1 with haze, and 0
    // for plain fog.
    const uint32_t fog = (!context->fogEnabled || (itemFlags & 0x100)) ? 2 : context->hazeEnabled ? 1 : 0;
    // Eight lights of a kind would wrap to none in three bits; seven is the most a key holds.
    const uint32_t dirCount = directional < 7 ? directional : 7;
    const uint32_t omniCount = omni < 7 ? omni : 7;
    // From the low end the key holds three bits of directional lights, three of omni lights, two
    // of fog, then the pass's key bits. Key bits 1, fog 2, one omni and two directional lights
    // give (6 << 6) | (1 << 3) | 2 = 394.
    return (((keyBits << 2) | fog) << 6) | (omniCount << 3) | dirCount;
}

bool Dx9ShaderFindDeviceConstant(const Dx9Context* context, uint32_t id, float out[4]) {
    auto get = Dx9Callback<decltype(&IGrDeviceGetConstants)>(GR_CORE_DEVICE_GET_CONSTANTS);
    if (!get || id < SHADER_NAMED_CONSTANTS)
        return false;
    uint32_t count = 0;
    const float* values = nullptr;
    get(context->index, &count, &values);
    // Ids below SHADER_NAMED_CONSTANTS were turned away above, so the subtraction cannot wrap, and
    // the first material constant is index 0. Each entry is four floats, or 16 bytes.
    if (!values || id - SHADER_NAMED_CONSTANTS >= count)
        return false;
    std::memcpy(out, values + 4 * (id - SHADER_NAMED_CONSTANTS), 16);
    return true;
}

const Dx9ShaderVariant* Dx9ShaderSelectVertexShader(Dx9Context* context, uint32_t shaderId,
                                                    uint32_t itemFlags, uint32_t pass, uint32_t vertexFormat,
                                                    uint32_t directional, uint32_t omni,
                                                    uint32_t constantCount, const uint8_t* constants,
                                                    uint32_t* registerMap) {
    // Nothing is created here: the shader must already be in the table, as it is after
    // Dx9ShaderBeginPass returned it for this id.
    ASSERT(shaderId < context->shaderCount);
    CDx9Shader* shader = context->shaderArray[shaderId];
    ASSERT(shader);
    Dx9PassInfo info{};
    shader->GetPassInfo(pass, &info);
    const uint32_t key = Dx9ShaderVertexKey(context, info.keyBits, itemFlags, directional, omni);
    const Dx9ShaderVariant* variant =
        Dx9ShaderCacheGetVertexShader(context->shaderCache, info.vertexShaderId, key, vertexFormat,
                                      info.texGenCount, info.texGen, context->boneLimit);
    ASSERT(variant);
    Dx9StateCache& s = context->states;
    if (variant->shader != s.vertexShader) {
        DxCheckResult(context->device->SetVertexShader(variant->shader));
        s.vertexShader = variant->shader;
    }
    if (!s.vertexFormatSet || s.vertexFormat != vertexFormat) {
        DxSetVertexFormat(context, vertexFormat);
        s.vertexFormat = vertexFormat;
        s.vertexFormatSet = true;
    }
    // registerMap must have room for SHADER_NAMED_CONSTANTS entries. All are cleared first, so
    // that names this variant does not use are not left with registers of an earlier one.
    for (uint32_t i = 0; i < SHADER_NAMED_CONSTANTS; ++i)
        registerMap[i] = 0xFFFFFFFF;
    // The list holds pairs of constant id and register word. Named constants are only reported to
    // the caller, which gets the whole word; the others are looked up and uploaded here.
    for (uint32_t i = 0; i + 1 < variant->constants.Count(); i += 2) {
        const uint32_t id = variant->constants[i];
        const uint32_t word = variant->constants[i + 1];
        if (id < SHADER_NAMED_CONSTANTS) {
            registerMap[id] = word;
            continue;
        }
        float value[4];
        // An item's own constant wins over the device's constant with the same id. If neither has
        // it, the register keeps its present value.
        const bool found = Dx9ShaderFindItemConstant(constantCount, constants, id, value) ||
                           Dx9ShaderFindDeviceConstant(context, id, value);
        if (!found)
            continue;
        const uint32_t reg = word & 0xFFFF;
        // Register words come from shader files; the device takes only its own registers.
        if (reg >= context->adapter.vsConstants) {
            LogMsg(LOG_ERROR, "Shader constant register %u is beyond the device's %u.", reg,
                   context->adapter.vsConstants);
            continue;
        }
        // Only registers below SHADER_VS_CONSTANT_REGISTERS have a cache entry; higher ones that
        // the device supports are uploaded every time.
        if (reg < SHADER_VS_CONSTANT_REGISTERS) {
            float* cached = s.vsConstants[reg];
            if (cached[0] == value[0] && cached[1] == value[1] && cached[2] == value[2] &&
                cached[3] == value[3])
                continue;
            std::memcpy(cached, value, 16);
        }
        DxCheckResult(context->device->SetVertexShaderConstantF(reg, value, 1));
    }
    return variant;
}
