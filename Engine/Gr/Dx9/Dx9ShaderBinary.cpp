/*
 * Turns the compiled shader chunk of a material into passes ready to draw and sends a chosen pass
 * to the device. Creation checks the chunk, picks one technique by shader version and quality, and
 * copies its passes out, adding their shaders to the context's shader cache. Each pass holds cache
 * references that are given back when the passes are dropped. Either every pass of the technique
 * is built or none is kept, and the object then stays invalid.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Dx9ShaderCache.h"
#include "Engine/Gr/GrMaterialChunk.h"

#include <bit>
#include <cstring>
#include <vector>

namespace Dx9ShaderBinaryDetail {

constexpr uint32_t NONE = 0xFFFFFFFF;

using CChunkReader = CGrChunkReader;

// A pass copied out of the chunk, so nothing in it points back at the file data. Its shader ids
// each carry one reference in the shader cache, which DropPasses releases.
struct PassRec {
    uint32_t cullMode;
    uint32_t pixelShaderId;
    uint32_t vertexShaderId;
    uint32_t passFlags;
    // Bits 1 and 2 choose culling and 0x80, 0x100 and 0x200 the fog colour; ApplyPass also hands
    // out the whole word as its pass flags.
    uint32_t stateFlags;
    std::vector<int32_t> samplerTextures;
    // Runs parallel to texSources: -1 for none, else a transform id with bit 0x100 taken from the
    // file word.
    std::vector<int32_t> transforms;
    std::vector<uint32_t> texSources;
    // Two samplers that set one and two states give 2, 3, 5, mask, value, mask, value, value; the
    // starts 3 and 5 count from the front of the vector.
    std::vector<uint32_t> samplerStates;  // count, start of each, then mask and values per sampler
    std::vector<uint32_t> renderStates;   // two masks and values
};

// The anisotropic level of the device: 16, 8, 4 or 0.
uint32_t AnisotropicLevel(const Dx9Context* context) {
    if (Dx9MetricOr(context, 12, 0) != 1)
        return 0;
    const uint32_t caps = Dx9MetricOr(context, 19, 0);
    // The highest bit wins, so caps of 0xE give 16; without any of the three bits no sampler is
    // upgraded.
    return (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : (caps & 0x2) ? 4 : 0;
}

}  // namespace Dx9ShaderBinaryDetail

// Checks that each state the chunk sets has a default and that each shader ends with its end
// token. Create runs it after Dx9ShaderBinaryIsValid has accepted the same bytes, as most offsets
// are followed here without a test.
bool Dx9ShaderBinaryStatesValid(const uint8_t* data, uint32_t bytes) {
    using namespace Dx9ShaderBinaryDetail;
    const CChunkReader chunk(data, bytes);
    const uint32_t samplers = chunk.U32(8);
    const int64_t samplerTable = chunk.Target(12, uint64_t(samplers) * 4);
    for (uint32_t i = 0; i < samplers; ++i) {
        const int64_t block = chunk.Entry(samplerTable, i, 12);
        const uint32_t words = chunk.U32(block + 4);
        if (!words)
            continue;
        const uint32_t mask = chunk.U32(chunk.Target(block + 8, uint64_t(words) * 4));
        // Each turn clears the lowest set bit, so mask 0x60 tests states 5 and 6.
        for (uint32_t bits = mask; bits; bits &= bits - 1)
            if (!Dx9ShaderSamplerStateHasDefault(uint32_t(std::countr_zero(bits))))
                return false;
    }
    const uint32_t shaders = chunk.U32(16);
    const int64_t shaderTable = chunk.Target(20, uint64_t(shaders) * 4);
    for (uint32_t i = 0; i < shaders; ++i) {
        const int64_t shader = chunk.Entry(shaderTable, i, 28);
        const uint32_t tokens = chunk.U32(shader + 8);
        const int64_t at = chunk.Target(shader + 12, uint64_t(tokens) * 4);
        // Ten tokens put the last one at byte 36. Direct3D gets a bare pointer without a length
        // and finds the end of a shader by this token.
        if (at < 0 || chunk.U32(at + 4 * int64_t(tokens - 1)) != D3DSIO_END)
            return false;
    }
    const uint32_t techniques = chunk.U32(24);
    const int64_t techniqueTable = chunk.Target(28, uint64_t(techniques) * 4);
    for (uint32_t t = 0; t < techniques; ++t) {
        const int64_t technique = chunk.Entry(techniqueTable, t, 28);
        const uint32_t passes = chunk.U32(technique + 16);
        const int64_t passTable = chunk.Target(technique + 20, uint64_t(passes) * 4);
        for (uint32_t p = 0; p < passes; ++p) {
            const int64_t pass = chunk.Entry(passTable, p, 52);
            const uint32_t words = chunk.U32(pass + 8);
            if (!words)
                continue;
            const int64_t list = chunk.Target(pass + 12, uint64_t(words) * 4);
            for (uint32_t w = 0; w < 2; ++w)
                for (uint32_t bits = chunk.U32(list + 4 * w); bits; bits &= bits - 1)
                    if (!Dx9ShaderRenderStateHasDefault(w * 32 + uint32_t(std::countr_zero(bits))))
                        return false;
        }
    }
    return true;
}

// Pointers given out by GetPassInfo and ApplyPass lead into m_passes, which Create alone fills,
// and last until DropPasses.
class CDx9ShaderBinary final : public CDx9Shader {
public:
    CDx9ShaderBinary(Dx9Context* context, uint32_t shaderId) : CDx9Shader(context, shaderId) {}
    // Releasing goes through the context to its shader cache, so both must still exist here.
    ~CDx9ShaderBinary() override { DropPasses(); }
    void DropPasses() {
        for (const Dx9ShaderBinaryDetail::PassRec& pass : m_passes) {
            Dx9ShaderCacheRelease(m_context->shaderCache, pass.pixelShaderId);
            // NONE is no cache id; releasing it would index far past the cache's array.
            if (pass.vertexShaderId != Dx9ShaderBinaryDetail::NONE)
                Dx9ShaderCacheRelease(m_context->shaderCache, pass.vertexShaderId);
        }
        m_passes.clear();
        m_technique = Dx9ShaderBinaryDetail::NONE;
    }
    bool ApplyPass(uint32_t pass, Dx9PassOutputs* outputs) override;
    uint32_t GetPassCount() const override { return uint32_t(m_passes.size()); }
    void GetPassInfo(uint32_t pass, Dx9PassInfo* info) const override {
        ASSERT(pass < m_passes.size());
        const Dx9ShaderBinaryDetail::PassRec& p = m_passes[pass];
        info->vertexShaderId = p.vertexShaderId;
        info->keyBits = p.passFlags;
        info->texGenCount = uint32_t(p.texSources.size());
        info->texGen = p.texSources.data();
    }
    bool IsValid() const override { return m_technique != Dx9ShaderBinaryDetail::NONE; }

    void Create();

private:
    bool ChooseTechnique(const Dx9ShaderBinaryDetail::CChunkReader& chunk, int64_t* technique);
    bool BuildPass(const Dx9ShaderBinaryDetail::CChunkReader& chunk, int64_t pass, uint32_t materialFlags,
                   uint32_t transformCount, const uint32_t* transforms);

    std::vector<Dx9ShaderBinaryDetail::PassRec> m_passes;
    uint32_t m_technique = Dx9ShaderBinaryDetail::NONE;
};

// Returns an object the caller owns even when creation failed; IsValid tells whether it has
// passes.
CDx9Shader* Dx9ShaderBinaryCreate(Dx9Context* context, uint32_t shaderId) {
    auto* shader = new CDx9ShaderBinary(context, shaderId);
    shader->Create();
    return shader;
}

// Takes the first technique that the device supports and the quality setting allows; names
// starting with h, m and l need quality 3, 2 and 1. With h, m, l in that order and quality 2, h is
// passed over and m chosen. If quality rules out all supported ones, the last of them is used, so
// a file with only h and m gives m at quality 1.
bool CDx9ShaderBinary::ChooseTechnique(const Dx9ShaderBinaryDetail::CChunkReader& chunk, int64_t* chosen) {
    const uint32_t quality = m_context->shaderQuality;
    const uint32_t count = chunk.U32(24);
    if (!quality || !count)
        return false;
    const int64_t table = chunk.Target(28, uint64_t(count) * 4);
    // The mask strips the shader type from the version: 0xFFFF0200 compares as 0x200.
    const uint32_t ps = m_context->adapter.psVersion & 0xFFFF;
    const uint32_t vs = m_context->adapter.vsVersion & 0xFFFF;
    int64_t lastSupported = -1;
    uint32_t lastIndex = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t technique = chunk.Entry(table, i, 28);
        const uint32_t versions = chunk.U32(technique + 24);
        // A versions word of 0x01010200 needs pixel shader 2.0 and vertex shader 1.1.
        if ((versions & 0xFFFF) > ps || (versions >> 16) > vs)
            continue;
        lastSupported = technique;
        lastIndex = i;
        const char* name = chunk.Name(technique + 8);
        const char letter = name ? name[0] : 0;
        const uint32_t needed = letter == 'h' ? 3 : letter == 'm' ? 2 : letter == 'l' ? 1 : 0;
        if (!needed)
            LogMsg(LOG_ERROR, "Invalid shader technique name for %u.", m_shaderId);
        if (!needed || quality >= needed) {
            *chosen = technique;
            m_technique = i;
            return true;
        }
    }
    if (lastSupported < 0)
        return false;
    *chosen = lastSupported;
    m_technique = lastIndex;
    return true;
}

void CDx9ShaderBinary::Create() {
    using namespace Dx9ShaderBinaryDetail;
    auto getBinary = Dx9Callback<decltype(&IGrMaterialGetBinary)>(GR_CORE_MATERIAL_GET_BINARY);
    if (!getBinary)
        return;
    uint32_t passFlags = 0;
    uint32_t targetMask = 0;
    uint32_t transformCount = 0;
    const uint32_t* transforms = nullptr;
    const uint8_t* data =
        getBinary(m_shaderId, AMAT_CHUNK_DX9S, &passFlags, &targetMask, &transformCount, &transforms);
    if (!data)
        return;
    uint32_t size;
    std::memcpy(&size, data + 4, 4);
    // The size leaves out the eight bytes of the chunk header, so a size of 100 means 108 bytes to
    // check.
    const uint32_t bytes = size + 8;
    if (!Dx9ShaderBinaryIsValid(data, bytes) || !Dx9ShaderBinaryStatesValid(data, bytes)) {
        LogMsg(LOG_ERROR, "Invalid shader data for %u.", m_shaderId);
        return;
    }
    const CChunkReader chunk(data, bytes);
    int64_t technique;
    if (!ChooseTechnique(chunk, &technique))
        return;
    const uint32_t passCount = chunk.U32(technique + 16);
    const int64_t passTable = chunk.Target(technique + 20, uint64_t(passCount) * 4);
    for (uint32_t p = 0; p < passCount; ++p) {
        if (!BuildPass(chunk, chunk.Entry(passTable, p, 52), passFlags, transformCount, transforms)) {
            LogMsg(LOG_ERROR, "Invalid shader data for %u.", m_shaderId);
            // Stopping leaves fewer passes than passCount, which the test below turns into a full
            // release.
            break;
        }
    }
    // A technique without passes fails too. DropPasses gives back the references taken so far and
    // clears the technique, so IsValid turns false.
    if (m_passes.empty() || m_passes.size() != passCount) {
        DropPasses();
        return;
    }
    if (auto setBit = Dx9Callback<decltype(&IGrIdSetBit)>(GR_CORE_ID_SET_BIT))
        setBit(m_context->index, DDI_ID_MATERIAL_SHADER, m_shaderId);
}

// Reads one 52-byte pass record into a PassRec. Cache references are taken at the very end, after
// both shader records have been read, so a false return leaves none behind.
bool CDx9ShaderBinary::BuildPass(const Dx9ShaderBinaryDetail::CChunkReader& chunk, int64_t at,
                                 uint32_t materialFlags, uint32_t transformCount,
                                 const uint32_t* transforms) {
    using namespace Dx9ShaderBinaryDetail;
    PassRec pass;
    pass.stateFlags = chunk.U32(at + 48);
    // The material's flags override the file's choice, and the first bit found wins: 0x4 beats
    // 0x8, which beats 0x10.
    if (materialFlags & 0x4)
        pass.cullMode = D3DCULL_CCW;
    else if (materialFlags & 0x8)
        pass.cullMode = D3DCULL_CW;
    else if (materialFlags & 0x10)
        pass.cullMode = D3DCULL_NONE;
    else
        pass.cullMode = (pass.stateFlags & 1)   ? D3DCULL_CCW
                        : (pass.stateFlags & 2) ? D3DCULL_CW
                                                : D3DCULL_NONE;
    const uint32_t stateWords = chunk.U32(at + 8);
    if (stateWords)
        pass.renderStates = chunk.Words(chunk.Target(at + 12, uint64_t(stateWords) * 4), stateWords);
    else
        pass.renderStates = {0, 0};
    // Sampler blocks and their states, upgraded to anisotropic filtering while every sampler so far
    // allowed it.
    const uint32_t samplers = chunk.U32(at + 16);
    const std::vector<uint32_t> blocks = chunk.Words(chunk.Target(at + 20, uint64_t(samplers) * 4), samplers);
    const int64_t blockTable = chunk.Target(12, uint64_t(chunk.U32(8)) * 4);
    const uint32_t level = AnisotropicLevel(m_context);
    // Once one sampler refuses, this stays false: later samplers keep their file states while
    // earlier ones stay upgraded.
    bool upgrading = level != 0;
    pass.samplerStates.assign(1 + samplers, 0);
    pass.samplerStates[0] = samplers;
    for (uint32_t i = 0; i < samplers; ++i) {
        const int64_t block = chunk.Entry(blockTable, blocks[i], 12);
        pass.samplerTextures.push_back(int32_t(chunk.U32(block)));
        const uint32_t words = chunk.U32(block + 4);
        std::vector<uint32_t> list = words ? chunk.Words(chunk.Target(block + 8, uint64_t(words) * 4), words)
                                           : std::vector<uint32_t>{0};
        // States are spread to one slot per state number because an upgrade can add bits to the
        // mask. A mask with only MINFILTER (6) grows to 6, 7 and 10, and the values are packed
        // again in that order.
        uint32_t values[SHADER_SAMPLER_STATE_COUNT] = {};
        uint32_t mask = list[0];
        uint32_t next = 1;
        for (uint32_t bits = mask; bits; bits &= bits - 1)
            values[std::countr_zero(bits)] = list[next++];
        if (upgrading) {
            auto sets = [&](uint32_t state) { return (mask & (1u << state)) != 0; };
            // Point filtering, a missing mip filter or an anisotropy above the device level leaves
            // the sampler alone. With level 8, a sampler asking for 16 ends the upgrade, while one
            // asking for 4 is raised to 8.
            const bool keep = (sets(D3DSAMP_MINFILTER) && values[D3DSAMP_MINFILTER] == D3DTEXF_POINT) ||
                              (sets(D3DSAMP_MIPFILTER) && (values[D3DSAMP_MIPFILTER] == D3DTEXF_POINT ||
                                                           values[D3DSAMP_MIPFILTER] == D3DTEXF_NONE)) ||
                              (sets(D3DSAMP_MAXANISOTROPY) && values[D3DSAMP_MAXANISOTROPY] > level);
            if (keep) {
                upgrading = false;
            } else {
                mask |= (1u << D3DSAMP_MINFILTER) | (1u << D3DSAMP_MIPFILTER) | (1u << D3DSAMP_MAXANISOTROPY);
                values[D3DSAMP_MINFILTER] = D3DTEXF_ANISOTROPIC;
                values[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
                values[D3DSAMP_MAXANISOTROPY] = level;
            }
        }
        // Taken before the mask is pushed, so the start points at the mask itself.
        pass.samplerStates[1 + i] = uint32_t(pass.samplerStates.size());
        pass.samplerStates.push_back(mask);
        for (uint32_t bits = mask; bits; bits &= bits - 1)
            pass.samplerStates.push_back(values[std::countr_zero(bits)]);
    }
    const uint32_t coords = chunk.U32(at + 32);
    if (coords) {
        pass.texSources = chunk.Words(chunk.Target(at + 36, uint64_t(coords) * 4), coords);
        for (uint32_t word : chunk.Words(chunk.Target(at + 40, uint64_t(coords) * 4), coords)) {
            // The low byte indexes the material's transforms and bit 0x100 is carried along: word
            // 0x102 with transforms[2] equal to 5 gives 0x105. An index past the table counts as
            // no transform.
            if (word == NONE || (word & 0xFF) >= transformCount)
                pass.transforms.push_back(-1);
            else
                pass.transforms.push_back(int32_t(transforms[word & 0xFF] | (word & 0x100)));
        }
    }
    pass.passFlags = chunk.U32(at + 44) | ((materialFlags & 0x1000) ? 0x10 : 0);
    // The shader records go into the cache; a vertex index past the records asks for a generated one.
    const uint32_t shaderCount = chunk.U32(16);
    const int64_t shaderTable = chunk.Target(20, uint64_t(shaderCount) * 4);
    Dx9ShaderRecord pixel;
    if (!Dx9ShaderRecordRead(chunk, chunk.Entry(shaderTable, chunk.U32(at + 24), 28), &pixel))
        return false;
    Dx9ShaderRecord vertex;
    const uint32_t vertexIndex = chunk.U32(at + 28);
    if (vertexIndex < shaderCount &&
        !Dx9ShaderRecordRead(chunk, chunk.Entry(shaderTable, vertexIndex, 28), &vertex))
        return false;
    pass.pixelShaderId = Dx9ShaderCacheAddShader(m_context->shaderCache, pixel);
    pass.vertexShaderId =
        vertexIndex < shaderCount ? Dx9ShaderCacheAddShader(m_context->shaderCache, vertex) : NONE;
    m_passes.push_back(std::move(pass));
    return true;
}

// Sets the states, pixel shader and fog colour of a pass and returns its texture and coordinate
// lists in outputs. The vertex shader is not set here; its id and key bits leave through
// GetPassInfo.
bool CDx9ShaderBinary::ApplyPass(uint32_t index, Dx9PassOutputs* outputs) {
    using namespace Dx9ShaderBinaryDetail;
    if (index >= m_passes.size())
        return false;
    ASSERT(m_technique != (unsigned)-1);
    Dx9Context* c = m_context;
    const PassRec& p = m_passes[index];
    const uint32_t samplers = p.samplerStates[0];
    outputs->stageCount = samplers;
    outputs->texLayers = p.samplerTextures.data();
    outputs->texCoordCount = uint32_t(p.texSources.size());
    outputs->texRequests = p.texSources.data();
    outputs->texTransforms = p.transforms.data();
    outputs->passFlags = p.stateFlags;
    outputs->zero = 0;
    Dx9ShaderApplyRenderStates(c, uint32_t(p.renderStates.size()), p.renderStates.data());
    // Follows the state list, so the cull mode worked out by BuildPass has the last word.
    Dx9ShaderSetRenderState(c, D3DRS_CULLMODE, p.cullMode);
    for (uint32_t i = 0; i < samplers; ++i) {
        // NONE must be ruled out before testing bit 0x100, because it has every bit set.
        const bool projected =
            i < p.texSources.size() && p.texSources[i] != NONE && (p.texSources[i] & 0x100);
        const uint32_t stage[2] = {projected ? (1u << D3DTSS_TEXTURETRANSFORMFLAGS) : 0u, D3DTTFF_PROJECTED};
        Dx9ShaderApplyStageStates(c, i, projected ? 2 : 1, stage);
        const uint32_t* block = p.samplerStates.data() + p.samplerStates[1 + i];
        Dx9ShaderApplySamplerStates(c, i, Dx9ShaderBlockWords(block, 1), block);
    }
    // A projected stage of an earlier pass with more samplers would go on dividing coordinates.
    static const uint32_t EMPTY[1] = {0};
    for (uint32_t i = samplers; i < SHADER_CACHED_STAGES; ++i)
        if (c->states.stageMask[i])
            Dx9ShaderApplyStageStates(c, i, 1, EMPTY);
    const Dx9ConstantMap* constants = nullptr;
    IDirect3DPixelShader9* shader = Dx9ShaderCacheGetPixelShader(c->shaderCache, &constants, p.pixelShaderId);
    outputs->pixelConstants = constants;
    // The shader is null when the device refused it; setting null selects the fixed-function pixel
    // pipeline.
    if (shader != c->states.pixelShader) {
        DxCheckResult(c->device->SetPixelShader(shader));
        c->states.pixelShader = shader;
    }
    if (c->fogEnabled) {
        const uint32_t color = (p.stateFlags & 0x80)    ? 0
                               : (p.stateFlags & 0x100) ? 0xFF7F7F7F
                               : (p.stateFlags & 0x200) ? 0xFFFFFFFF
                                                        : c->fogColor;
        // The flag is needed beside the colour, as every 32-bit value is a possible colour and
        // none can stand for unknown.
        if (!c->states.fogColorSet || c->states.fogColor != color) {
            DxCheckResult(c->device->SetRenderState(D3DRS_FOGCOLOR, color));
            c->states.fogColor = color;
            c->states.fogColorSet = true;
        }
    }
    return true;
}
