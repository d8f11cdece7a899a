// The check of compiled shader data ("DX9S") that both back ends run before they build passes
// from it: every table, record, list and name lies inside the chunk, and every count and index
// is one the back ends can use as it stands.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrMaterialChunk.h"

#include <bit>
#include <cstring>

namespace GrMaterialDx9sDetail {

// Sizes passed to Entry, so that a whole record is known to lie inside before its fields are read.
// A shader's last field, for instance, is the offset at +24, which ends at 28.
constexpr uint32_t SHADER_BYTES = 28;
constexpr uint32_t TECHNIQUE_BYTES = 28;
constexpr uint32_t PASS_BYTES = 52;
constexpr uint32_t SAMPLER_BYTES = 12;

using Chunk = CGrChunkReader;

// The first token of shader record `index`, or 0 when it has none.
uint32_t ShaderKind(const Chunk& chunk, int64_t shaderTable, uint32_t index) {
    // PassValid calls this only with an index below shaderCount, and after the shaders have passed
    // ShaderValid, so record and tokens are known to be there.
    const int64_t shader = chunk.Entry(shaderTable, index, SHADER_BYTES);
    const int64_t tokens = chunk.Target(shader + 12, 4);
    // The upper half of a Direct3D 9 version token tells the kind: 0xFFFF for a pixel shader,
    // 0xFFFE for a vertex shader.
    return chunk.U32(tokens) >> 16;
}

bool SamplerValid(const Chunk& chunk, int64_t block) {
    if (block < 0)
        return false;
    const uint32_t words = chunk.U32(block + 4);
    // A sampler without a state list is valid.
    if (!words)
        return true;
    const int64_t list = chunk.Target(block + 8, uint64_t(words) * 4);
    // The first word is a mask, followed by one word for each bit set in it: mask 0x13 has three
    // bits, so the list must be 4 words long.
    return list >= 0 && words == 1 + uint32_t(std::popcount(chunk.U32(list)));
}

bool ShaderValid(const Chunk& chunk, int64_t shader) {
    if (shader < 0)
        return false;
    const uint32_t tokens = chunk.U32(shader + 8);
    // Unlike constants, tokens are required: a shader with none is rejected.
    if (!tokens || chunk.Target(shader + 12, uint64_t(tokens) * 4) < 0)
        return false;
    const uint32_t constants = chunk.U32(shader + 16);
    if (!constants)
        return true;
    const int64_t registers = chunk.Target(shader + 20, uint64_t(constants) * 4);
    const int64_t names = chunk.Target(shader + 24, uint64_t(constants) * 4);
    if (registers < 0 || names < 0)
        return false;
    // Each register word needs a non-zero upper half: 0x00040010 passes, 0x00000010 does not. Both
    // lists fit in the chunk, so 4 * index cannot wrap.
    for (uint32_t index = 0; index < constants; ++index)
        if (!(chunk.U32(registers + 4 * index) >> 16) || !chunk.NameInside(names + 4 * index))
            return false;
    return true;
}

bool PassValid(const Chunk& chunk, int64_t pass, uint32_t samplerCount, uint32_t shaderCount,
               int64_t shaderTable) {
    if (pass < 0 || chunk.U32(pass) != AMAT_DATA_CHUNK_PASS)
        return false;
    const uint32_t stateWords = chunk.U32(pass + 8);
    if (stateWords) {
        const int64_t list = chunk.Target(pass + 12, uint64_t(stateWords) * 4);
        // Two mask words come first, then one word for each bit set in either: masks 0x7 and 0x1
        // need 2 + 3 + 1 = 6 words. Fewer than 2 could not hold the masks.
        if (stateWords < 2 || list < 0 ||
            stateWords != 2 + uint32_t(std::popcount(chunk.U32(list)) + std::popcount(chunk.U32(list + 4))))
            return false;
    }
    const uint32_t samplers = chunk.U32(pass + 16);
    if (samplers > SHADER_MAX_STAGES)
        return false;
    if (samplers) {
        const int64_t list = chunk.Target(pass + 20, uint64_t(samplers) * 4);
        if (list < 0)
            return false;
        for (uint32_t index = 0; index < samplers; ++index)
            if (chunk.U32(list + 4 * index) >= samplerCount)
                return false;
    }
    const uint32_t pixelShader = chunk.U32(pass + 24);
    // Each pass must have a pixel shader; the index is tested first because ShaderKind relies on
    // it.
    if (pixelShader >= shaderCount || ShaderKind(chunk, shaderTable, pixelShader) != 0xFFFF)
        return false;
    const uint32_t vertexShader = chunk.U32(pass + 28);
    // An index at or past shaderCount means no vertex shader and is accepted; one in range must
    // name a vertex shader.
    if (vertexShader < shaderCount && ShaderKind(chunk, shaderTable, vertexShader) != 0xFFFE)
        return false;
    const uint32_t coords = chunk.U32(pass + 32);
    if (coords > SHADER_MAX_STAGES)
        return false;
    // Two parallel lists, each with coords words, must both fit.
    return !coords || (chunk.Target(pass + 36, uint64_t(coords) * 4) >= 0 &&
                       chunk.Target(pass + 40, uint64_t(coords) * 4) >= 0);
}

}  // namespace GrMaterialDx9sDetail

bool Dx9ShaderBinaryIsValid(const uint8_t* data, uint32_t chunkBytes) {
    using namespace GrMaterialDx9sDetail;
    // The header is eight words, the last being the technique table's offset at 28.
    if (!data || chunkBytes < 32)
        return false;
    const Chunk chunk(data, chunkBytes);
    if (chunk.U32(0) != AMAT_CHUNK_DX9S)
        return false;
    const uint32_t samplerCount = chunk.U32(8);
    const uint32_t shaderCount = chunk.U32(16);
    const uint32_t techniqueCount = chunk.U32(24);
    // Sizes are computed in 64 bits, so a count such as 0x40000001 asks for 0x100000004 bytes and
    // fails instead of wrapping to 4. An empty table still needs an offset that stays within the
    // chunk.
    const int64_t samplerTable = chunk.Target(12, uint64_t(samplerCount) * 4);
    const int64_t shaderTable = chunk.Target(20, uint64_t(shaderCount) * 4);
    const int64_t techniqueTable = chunk.Target(28, uint64_t(techniqueCount) * 4);
    if (samplerTable < 0 || shaderTable < 0 || techniqueTable < 0)
        return false;
    for (uint32_t index = 0; index < samplerCount; ++index)
        if (!SamplerValid(chunk, chunk.Entry(samplerTable, index, SAMPLER_BYTES)))
            return false;
    // Must run before the techniques, whose passes look at shader tokens without checking the
    // records again.
    for (uint32_t index = 0; index < shaderCount; ++index)
        if (!ShaderValid(chunk, chunk.Entry(shaderTable, index, SHADER_BYTES)))
            return false;
    for (uint32_t index = 0; index < techniqueCount; ++index) {
        const int64_t technique = chunk.Entry(techniqueTable, index, TECHNIQUE_BYTES);
        if (technique < 0 || chunk.U32(technique) != AMAT_DATA_CHUNK_TECHNIQUE ||
            !chunk.NameInside(technique + 8))
            return false;
        // A technique with no passes is accepted as long as its table offset is good.
        const uint32_t passCount = chunk.U32(technique + 16);
        const int64_t passTable = chunk.Target(technique + 20, uint64_t(passCount) * 4);
        if (passTable < 0)
            return false;
        for (uint32_t pass = 0; pass < passCount; ++pass)
            if (!PassValid(chunk, chunk.Entry(passTable, pass, PASS_BYTES), samplerCount, shaderCount,
                           shaderTable))
                return false;
    }
    return true;
}
