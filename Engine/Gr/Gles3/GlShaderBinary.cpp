// Materials carrying binary techniques: passes of token programs (translated to GLSL by the shader
// cache), sampler states and a render-state block, as the material file stores them.
#include "Engine/Gr/Gles3/GlShaderInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrMaterialChunk.h"

#include <bit>
#include <cstring>
#include <vector>

namespace GlShaderBinaryDetail {

constexpr uint32_t NONE = 0xFFFFFFFF;
// Record sizes in the material file, passed to chunk.Entry as it looks up a record: the last pass
// field read starts at offset 48 and ends at 52.
constexpr uint32_t PASS_BYTES = 52;
constexpr uint32_t TECHNIQUE_BYTES = 24;
constexpr uint32_t STATE_RECORD_BYTES = 12;
constexpr uint32_t SHADER_RECORD_BYTES = 28;
constexpr uint32_t SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, SAMP_MAXANISOTROPY = 10;
constexpr uint32_t TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2, TEXF_ANISOTROPIC = 3;

// One pass, unpacked from the chunk. A shader id other than NONE is a reference on the shader
// cache, which DropPasses gives back. texSources and transforms run parallel by stage,
// samplerLayers and samplerBlocks by sampler.
struct PassRec {
    uint32_t cullMode = 1;
    uint32_t pixelShaderId = NONE;
    uint32_t vertexShaderId = NONE;
    uint32_t vertexFlags = 0;
    uint32_t passFlags = 0;
    std::vector<int32_t> samplerLayers;
    std::vector<uint32_t> texSources;
    std::vector<int32_t> transforms;
    std::vector<uint32_t> samplerBlocks;  // per sampler: mask, values
    std::vector<uint32_t> renderBlock;    // two masks, values
};

// The mask-and-values block at `at` with `words` words, or an empty one.
std::vector<uint32_t> ReadBlock(const CGrChunkReader& chunk, int64_t offsetField, uint32_t words,
                                uint32_t masks) {
    std::vector<uint32_t> block;
    if (words)
        block = chunk.Words(chunk.Target(offsetField, uint64_t(words) * 4), words);
    // An absent block becomes zero masks, so callers can read the mask words without a size test.
    // For a pass that is {0, 0}, a block of count 2 that sets nothing.
    block.resize(std::max<size_t>(block.size(), masks), 0);
    return block;
}

// Whether a block's masks name only states of `hasDefault` and its length matches them.
template <class HasProc>
bool BlockValid(const std::vector<uint32_t>& block, uint32_t masks, HasProc hasDefault) {
    // The inner loop clears the lowest set bit each turn: mask 0x62 visits states 1, 5 and 6, so
    // one mask and three values make a valid length of 4.
    uint32_t values = 0;
    for (uint32_t w = 0; w < masks; ++w)
        for (uint32_t bits = block[w]; bits; bits &= bits - 1) {
            if (!hasDefault(w * 32 + uint32_t(std::countr_zero(bits))))
                return false;
            ++values;
        }
    return block.size() == masks + values || (block.size() == masks && values == 0);
}

// Create reads the chosen technique into m_passes, and ApplyPass turns one pass into GL state and
// a fragment shader. If no technique can be used there are no passes, which makes GlShaderGet fall
// back to the stage shader.
class CGlShaderBinary final : public CGlShader {
public:
    CGlShaderBinary(GlContext* context, uint32_t materialId) : CGlShader(context, materialId) {}
    ~CGlShaderBinary() override { DropPasses(); }
    void Create();
    bool ApplyPass(uint32_t pass, GlPassOutputs* outputs) override;
    uint32_t GetPassCount() const override { return uint32_t(m_passes.size()); }
    void GetPassPixelShader(uint32_t pass, uint32_t* pixelShaderId, uint32_t* samplerCount) const override {
        if (!(pass < m_passes.size()))
            AssertFailed("pass < m_passes.Count()", __FILE__, __LINE__);
        ASSERT(m_technique != (unsigned)-1);
        *pixelShaderId = m_passes[pass].pixelShaderId;
        *samplerCount = uint32_t(m_passes[pass].samplerLayers.size());
    }
    // sources receives a pointer into the pass itself, valid until the passes are dropped.
    void GetPassVertexInput(uint32_t pass, uint32_t* vertexShaderId, uint32_t* vertexFlags,
                            uint32_t* sourceCount, const uint32_t** sources) const override {
        if (!(pass < m_passes.size()))
            AssertFailed("passIndex < m_passes.Count()", __FILE__, __LINE__);
        ASSERT(m_technique != (unsigned)-1);
        const PassRec& p = m_passes[pass];
        *vertexShaderId = p.vertexShaderId;
        *vertexFlags = p.vertexFlags;
        *sourceCount = uint32_t(p.texSources.size());
        *sources = p.texSources.data();
    }
    bool IsValid() const override { return m_technique != NONE; }

private:
    void DropPasses();
    int64_t ChooseTechnique(const CGrChunkReader& chunk);
    bool BuildPass(const CGrChunkReader& chunk, int64_t at, uint32_t transformCount,
                   const uint32_t* transforms);

    uint32_t m_materialFlags = 0;
    // One bit per texture layer; ApplyPass turns it into bits by sampler.
    uint32_t m_flipMask = 0;
    uint32_t m_technique = NONE;
    // Borrowed from the core's callback: it is neither copied nor freed here.
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    std::vector<PassRec> m_passes;
};

// An id of NONE holds no reference and is skipped, as in a pass without a vertex shader. Resetting
// m_technique makes IsValid false.
void CGlShaderBinary::DropPasses() {
    for (const PassRec& pass : m_passes) {
        if (pass.pixelShaderId != NONE)
            GlShaderCacheReleaseShader(m_context->shaderCache, pass.pixelShaderId);
        if (pass.vertexShaderId != NONE)
            GlShaderCacheReleaseShader(m_context->shaderCache, pass.vertexShaderId);
    }
    m_passes.clear();
    m_technique = NONE;
}

// Takes the first technique in file order that the quality reaches: names starting with h need 3,
// m 2 and l 1. With h, m, l stored and quality 2 the result is entry 1. A missing name or another
// letter is logged and the entry taken at once. Returns -1 for quality 0 or an empty table.
int64_t CGlShaderBinary::ChooseTechnique(const CGrChunkReader& chunk) {
    const uint32_t quality = m_context->shaderQuality;
    const uint32_t count = chunk.U32(24);
    if (!quality || !count)
        return -1;
    const int64_t table = chunk.Target(28, uint64_t(count) * 4);
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t technique = chunk.Entry(table, i, TECHNIQUE_BYTES);
        const char* name = chunk.Name(technique + 8);
        const char letter = name ? name[0] : 0;
        const uint32_t needed = letter == 'h' ? 3 : letter == 'm' ? 2 : letter == 'l' ? 1 : 0;
        if (!needed)
            LogMsg(LOG_ERROR, "Invalid shader technique name for %u.", m_materialId);
        if (!needed || quality >= needed) {
            m_technique = i;
            return technique;
        }
    }
    // The quality reaches no technique, so the last one serves: quality 1 with just h and m stored
    // takes m.
    m_technique = count - 1;
    return chunk.Entry(table, count - 1, TECHNIQUE_BYTES);
}

void CGlShaderBinary::Create() {
    auto getBinary =
        reinterpret_cast<decltype(&IGrMaterialGetBinary)>(g_glCoreCallbacks[GR_CORE_MATERIAL_GET_BINARY]);
    if (!getBinary)
        return;
    uint32_t transformCount = 0;
    const uint32_t* transforms = nullptr;
    const uint8_t* data =
        getBinary(m_materialId, AMAT_CHUNK_DX9S, &m_materialFlags, &m_flipMask, &transformCount, &transforms);
    if (!data)
        return;
    uint32_t size;
    // The stored size leaves out the 8-byte chunk header: a size of 100 means 108 bytes in all.
    std::memcpy(&size, data + 4, 4);
    const uint32_t bytes = size + 8;
    // Both checks come before the passes are read, because BuildPass indexes a fixed array by
    // state number and relies on the masks having been checked.
    if (!Dx9ShaderBinaryIsValid(data, bytes) || !GlShaderBinaryStatesValid(data, bytes)) {
        LogMsg(LOG_ERROR, "Invalid shader data for %u.", m_materialId);
        return;
    }
    m_data = data;
    m_bytes = bytes;
    const CGrChunkReader chunk(data, bytes);
    const int64_t technique = ChooseTechnique(chunk);
    if (technique < 0)
        return;
    if (chunk.U32(technique) != AMAT_DATA_CHUNK_TECHNIQUE)
        AssertFailed("technique->id == AMAT_DATA_CHUNK_TECHNIQUE", __FILE__, __LINE__);
    const uint32_t passCount = chunk.U32(technique + 16);
    const int64_t passTable = chunk.Target(technique + 20, uint64_t(passCount) * 4);
    for (uint32_t p = 0; p < passCount; ++p) {
        // One bad pass discards the whole technique; DropPasses returns the shader references of
        // the passes already built.
        if (!BuildPass(chunk, chunk.Entry(passTable, p, PASS_BYTES), transformCount, transforms)) {
            LogMsg(LOG_ERROR, "Invalid shader data for %u.", m_materialId);
            DropPasses();
            return;
        }
    }
    // ChooseTechnique has already set m_technique, so DropPasses is needed even with no passes: it
    // makes IsValid false again.
    if (m_passes.empty()) {
        DropPasses();
        m_data = nullptr;
        return;
    }
    if (auto setBit = reinterpret_cast<decltype(&IGrIdSetBit)>(g_glCoreCallbacks[GR_CORE_ID_SET_BIT]))
        setBit(m_context->deviceId, DDI_ID_MATERIAL_SHADER, m_materialId);
}

// Adds the pass to m_passes as its last step, so a false return leaves the list untouched. Shader
// references are taken late, which leaves the vertex shader's failure as the one exit that has a
// reference to give back.
bool CGlShaderBinary::BuildPass(const CGrChunkReader& chunk, int64_t at, uint32_t transformCount,
                                const uint32_t* transforms) {
    if (chunk.U32(at) != AMAT_DATA_CHUNK_PASS)
        AssertFailed("passData->id == AMAT_DATA_CHUNK_PASS", __FILE__, __LINE__);
    PassRec pass;
    pass.passFlags = chunk.U32(at + 48);
    // Material flags outrank the pass's own and are tested in this order, so 0x4 together with
    // 0x10 gives 3. Without them pass bit 1 gives 3, bit 2 gives 2, and neither leaves culling
    // off.
    if (m_materialFlags & 0x4)
        pass.cullMode = 3;
    else if (m_materialFlags & 0x8)
        pass.cullMode = 2;
    else if (m_materialFlags & 0x10)
        pass.cullMode = 1;
    else
        pass.cullMode = (pass.passFlags & 1) ? 3 : (pass.passFlags & 2) ? 2 : 1;
    pass.renderBlock = ReadBlock(chunk, at + 12, chunk.U32(at + 8), 2);

    const uint32_t samplers = chunk.U32(at + 16);
    const std::vector<uint32_t> records =
        chunk.Words(chunk.Target(at + 20, uint64_t(samplers) * 4), samplers);
    const uint32_t recordCount = chunk.U32(8);
    const int64_t recordTable = chunk.Target(12, uint64_t(recordCount) * 4);
    const uint32_t level = GlShaderAnisotropy(m_context);
    // raising carries over from sampler to sampler: once one is kept as stored, the rest of the
    // pass is kept too.
    bool raising = level != 0;
    for (uint32_t i = 0; i < samplers; ++i) {
        if (records[i] >= recordCount)
            return false;
        const int64_t record = chunk.Entry(recordTable, records[i], STATE_RECORD_BYTES);
        pass.samplerLayers.push_back(int32_t(chunk.U32(record)));
        const std::vector<uint32_t> block = ReadBlock(chunk, record + 8, chunk.U32(record + 4), 1);
        uint32_t mask = block[0];
        // Unpacked by state number: mask 0x42 followed by two values fills values[1] and
        // values[6]. The index stays in range because the checked masks name known sampler states.
        uint32_t values[SHADER_SAMPLER_STATE_COUNT] = {};
        uint32_t next = 1;
        for (uint32_t bits = mask; bits; bits &= bits - 1)
            values[std::countr_zero(bits)] = next < block.size() ? block[next++] : 0;
        if (raising) {
            auto has = [&](uint32_t state) { return ((mask >> state) & 1) != 0; };
            // A point min filter, a mip filter of none or point, and a stored anisotropy above
            // level are settings that raising would undo.
            const bool keep = (has(SAMP_MINFILTER) && values[SAMP_MINFILTER] == TEXF_POINT) ||
                              (has(SAMP_MIPFILTER) && (values[SAMP_MIPFILTER] == TEXF_NONE ||
                                                       values[SAMP_MIPFILTER] == TEXF_POINT)) ||
                              (has(SAMP_MAXANISOTROPY) && values[SAMP_MAXANISOTROPY] > level);
            if (keep) {
                raising = false;
            } else {
                // The bits join the mask so that the repacked block also carries states the file
                // left out.
                mask |= (1u << SAMP_MINFILTER) | (1u << SAMP_MIPFILTER) | (1u << SAMP_MAXANISOTROPY);
                values[SAMP_MINFILTER] = TEXF_ANISOTROPIC;
                values[SAMP_MIPFILTER] = TEXF_LINEAR;
                values[SAMP_MAXANISOTROPY] = level;
            }
        }
        // Repacked in ascending state order, the order in which GlSamplerStateApplyBlock consumes
        // the values.
        pass.samplerBlocks.push_back(mask);
        for (uint32_t bits = mask; bits; bits &= bits - 1)
            pass.samplerBlocks.push_back(values[std::countr_zero(bits)]);
    }

    const uint32_t stages = chunk.U32(at + 32);
    if (stages) {
        pass.texSources = chunk.Words(chunk.Target(at + 36, uint64_t(stages) * 4), stages);
        for (uint32_t word : chunk.Words(chunk.Target(at + 40, uint64_t(stages) * 4), stages)) {
            // The low byte indexes the material's transform list and bit 0x100 is carried over:
            // word 0x102 gives transforms[2] | 0x100. An absent or out-of-range index becomes -1.
            if (word == NONE || (word & 0xFF) >= transformCount || !transforms)
                pass.transforms.push_back(-1);
            else
                pass.transforms.push_back(int32_t(transforms[word & 0xFF] | (word & 0x100)));
        }
    }
    pass.vertexFlags = chunk.U32(at + 44) | ((m_materialFlags & 0x1000) ? 0x10 : 0);

    const uint32_t shaderCount = chunk.U32(16);
    const int64_t shaderTable = chunk.Target(20, uint64_t(shaderCount) * 4);
    const uint32_t pixelIndex = chunk.U32(at + 24);
    const uint32_t vertexIndex = chunk.U32(at + 28);
    // A pixel shader is required, whereas a vertex index out of range just leaves vertexShaderId
    // at NONE.
    if (pixelIndex >= shaderCount)
        return false;
    const int64_t pixel = chunk.Entry(shaderTable, pixelIndex, SHADER_RECORD_BYTES);
    if (pixel < 0)
        return false;
    GlShaderCache* cache = m_context->shaderCache;
    // A record's extent is bounded by the chunk; the cache checks its own fields.
    pass.pixelShaderId = GlShaderCacheAddShader(cache, m_data + pixel, uint32_t(m_bytes - uint64_t(pixel)));
    if (pass.pixelShaderId == GL_SHADER_INVALID_ID) {
        pass.pixelShaderId = NONE;
        return false;
    }
    if (vertexIndex < shaderCount) {
        const int64_t vertex = chunk.Entry(shaderTable, vertexIndex, SHADER_RECORD_BYTES);
        const uint32_t id =
            vertex < 0 ? GL_SHADER_INVALID_ID
                       : GlShaderCacheAddShader(cache, m_data + vertex, uint32_t(m_bytes - uint64_t(vertex)));
        if (id == GL_SHADER_INVALID_ID) {
            // The pass is not in m_passes yet, so DropPasses would miss this reference.
            GlShaderCacheReleaseShader(cache, pass.pixelShaderId);
            return false;
        }
        pass.vertexShaderId = id;
    }
    m_passes.push_back(std::move(pass));
    return true;
}

// Sets the pass's render and sampler state, then selects the fragment shader variant for its flip
// and projection masks. The array pointers in outputs refer to the pass and stay valid until the
// passes are dropped.
bool CGlShaderBinary::ApplyPass(uint32_t index, GlPassOutputs* outputs) {
    if (index >= m_passes.size())
        return false;
    ASSERT(m_technique != (unsigned)-1);
    GlContext* c = m_context;
    const PassRec& p = m_passes[index];
    GlRenderStateApplyBlock(c, uint32_t(p.renderBlock.size()), p.renderBlock.data());
    // Must follow the block, which puts the cull mode back to its default when it does not name
    // it.
    GlRenderStateSet(c, GL_RS_CULL_MODE, p.cullMode);
    uint32_t flipMask = 0;
    uint32_t projectionMask = 0;
    // The blocks lie end to end with differing lengths, so the walk advances by one mask word plus
    // the number of its set bits.
    const uint32_t* block = p.samplerBlocks.data();
    for (uint32_t i = 0; i < p.samplerLayers.size(); ++i) {
        const uint32_t words = 1 + uint32_t(std::popcount(block[0]));
        GlSamplerStateApplyBlock(c, i, words, block);
        block += words;
        const int32_t layer = p.samplerLayers[i];
        // Moves the flip bit from layer to sampler: if sampler 2 reads layer 5 and bit 5 of
        // m_flipMask is set, bit 2 goes into flipMask.
        if (layer >= 0 && layer < 32 && ((m_flipMask >> layer) & 1))
            flipMask |= 1u << i;
    }
    // NONE has bit 0x100 set as well, so it is ruled out before the bit is tested.
    for (uint32_t i = 0; i < p.texSources.size() && i < 32; ++i)
        if (p.texSources[i] != NONE && (p.texSources[i] & 0x100))
            projectionMask |= 1u << i;
    const GlConstantMap* constants = nullptr;
    c->drawSelected.fragmentShader =
        GlShaderCacheGetPixelShader(c->shaderCache, &constants, p.pixelShaderId, flipMask, projectionMask);
    // Pass flags can replace the context's fog colour with black, mid grey or white, tested in
    // that order. The fog colour is a locked state, so a later block that leaves it out does not
    // reset it.
    if (c->fogEnabled) {
        const uint32_t color = (p.passFlags & 0x80)    ? 0xFF000000
                               : (p.passFlags & 0x100) ? 0xFF7F7F7F
                               : (p.passFlags & 0x200) ? 0xFFFFFFFF
                                                       : c->fogColorWord;
        GlRenderStateSet(c, GL_RS_FOG_COLOR, color);
    }
    outputs->constants = constants;
    outputs->samplerCount = uint32_t(p.samplerLayers.size());
    outputs->samplerLayers = p.samplerLayers.data();
    outputs->texCoordCount = uint32_t(p.texSources.size());
    outputs->texSources = p.texSources.data();
    outputs->transforms = p.transforms.data();
    outputs->passFlags = p.passFlags;
    return true;
}

}  // namespace GlShaderBinaryDetail

// Returns 0 when samplers are to stay as stored. Otherwise the highest of the three cap bits
// decides: caps 0x6 gives 8, from bit 0x4.
uint32_t GlShaderAnisotropy(const GlContext* context) {
    uint32_t value = 0;
    if (!GlCoreGetMetric(context, 12, &value) || value != 1)
        return 0;
    uint32_t caps = 0;
    GlCoreGetMetric(context, 19, &caps);
    return (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : (caps & 0x2) ? 4 : 0;
}

// Checks what BuildPass and the two apply functions rely on: masks name states that have a
// default, block lengths match their masks, and the sampler and stage counts of a pass fit
// SHADER_MAX_STAGES.
bool GlShaderBinaryStatesValid(const uint8_t* data, uint32_t bytes) {
    using namespace GlShaderBinaryDetail;
    const CGrChunkReader chunk(data, bytes);
    const uint32_t records = chunk.U32(8);
    const int64_t recordTable = chunk.Target(12, uint64_t(records) * 4);
    for (uint32_t i = 0; i < records; ++i) {
        const int64_t record = chunk.Entry(recordTable, i, STATE_RECORD_BYTES);
        if (record < 0)
            return false;
        const uint32_t words = chunk.U32(record + 4);
        if (words && chunk.Target(record + 8, uint64_t(words) * 4) < 0)
            return false;
        if (!BlockValid(ReadBlock(chunk, record + 8, words, 1), 1, GlSamplerStateHasDefault))
            return false;
    }
    const uint32_t techniques = chunk.U32(24);
    const int64_t techniqueTable = chunk.Target(28, uint64_t(techniques) * 4);
    for (uint32_t t = 0; t < techniques; ++t) {
        const int64_t technique = chunk.Entry(techniqueTable, t, TECHNIQUE_BYTES);
        const uint32_t passes = chunk.U32(technique + 16);
        const int64_t passTable = chunk.Target(technique + 20, uint64_t(passes) * 4);
        if (technique < 0 || (passes && passTable < 0))
            return false;
        for (uint32_t p = 0; p < passes; ++p) {
            const int64_t pass = chunk.Entry(passTable, p, PASS_BYTES);
            if (pass < 0 || chunk.U32(pass) != AMAT_DATA_CHUNK_PASS)
                return false;
            const uint32_t samplers = chunk.U32(pass + 16);
            const uint32_t stages = chunk.U32(pass + 32);
            // ApplyPass uses the sampler number as the stage in GlSamplerStateApplyBlock, which
            // asserts that it is below SHADER_MAX_STAGES.
            if (samplers > SHADER_MAX_STAGES || stages > SHADER_MAX_STAGES)
                return false;
            if (stages && (chunk.Target(pass + 36, uint64_t(stages) * 4) < 0 ||
                           chunk.Target(pass + 40, uint64_t(stages) * 4) < 0))
                return false;
            if (samplers && chunk.Target(pass + 20, uint64_t(samplers) * 4) < 0)
                return false;
            const uint32_t words = chunk.U32(pass + 8);
            if (words && chunk.Target(pass + 12, uint64_t(words) * 4) < 0)
                return false;
            // This also keeps GL_RS_FOG_ENABLE and GL_RS_TEXTURE_FACTOR, which have no default,
            // out of a material's block.
            if (!BlockValid(ReadBlock(chunk, pass + 12, words, 2), 2, GlRenderStateHasDefault))
                return false;
        }
    }
    return true;
}

// The object comes back even if Create found nothing to use; the caller owns it and tests
// GetPassCount.
CGlShader* GlShaderBinaryCreate(GlContext* context, uint32_t materialId) {
    auto* shader = new GlShaderBinaryDetail::CGlShaderBinary(context, materialId);
    shader->Create();
    return shader;
}
