// Material file writer. Offsets in the file are signed and relative to their own field.
#include "tools/AmatWriter.h"

#include <cstring>

namespace AmatWriterDetail {

// Put32 writes the low byte first, so these values appear in the file as the letters in their
// names: 0x544D5247 becomes 'G', 'R', 'M', 'T'.
constexpr uint32_t ID_GRMT = 0x544D5247;
constexpr uint32_t ID_GRSN = 0x4E535247;
constexpr uint32_t ID_DX9S = 0x53395844;
constexpr uint32_t ID_TECH = 0x48434554;
constexpr uint32_t ID_PASS = 0x53534150;

// A growing buffer in which places are kept as byte positions rather than pointers, since each
// append may move the storage. The writers put a zero where an offset belongs, keep the position
// Put32 returned, and link it once the target's position is known.
struct Blob {
    std::vector<uint8_t> bytes;

    uint32_t Size() const { return uint32_t(bytes.size()); }
    uint32_t Put32(uint32_t value) {
        const uint32_t at = Size();
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
        return at;
    }
    void Put16(uint16_t value) {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    // Overwrites four bytes that must already exist; it never grows the buffer.
    void Set32(uint32_t at, uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes[at + uint32_t(shift / 8)] = uint8_t(value >> shift);
    }
    // Points the offset field at `at` to `target`.
    void Link(uint32_t at, uint32_t target) { Set32(at, uint32_t(int32_t(target) - int32_t(at))); }
    uint32_t Words(const std::vector<uint32_t>& words) {
        const uint32_t at = Size();
        for (uint32_t word : words)
            Put32(word);
        return at;
    }
    // Adds the closing zero but no padding, so the next position may be unaligned; callers pad
    // once their last text is written.
    uint32_t Text(const std::string& text) {
        const uint32_t at = Size();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return at;
    }
    // A list of offset slots; returns the first slot.
    uint32_t Slots(size_t count) {
        const uint32_t at = Size();
        for (size_t index = 0; index < count; ++index)
            Put32(0);
        return at;
    }
    // The size field follows the id and counts neither itself nor the id: a block from 0 to 40
    // stores 32. Call it only after everything nested in the block is written, because it measures
    // up to the current end.
    void SetSize(uint32_t start) { Set32(start + 4, Size() - start - 8); }
};

// An array behind the offset field at `field`: written now, or the field left pointing at itself
// when the array is empty.
void LinkWords(Blob& blob, uint32_t field, const std::vector<uint32_t>& words) {
    if (!words.empty())
        blob.Link(field, blob.Words(words));
}

// Writes the 13 fixed words first and the arrays behind them, so the fixed part keeps one layout
// whatever the array lengths. The counts are in words, and for render states they include the two
// masks.
void WritePass(Blob& blob, const AmatPass& pass) {
    const uint32_t start = blob.Put32(ID_PASS);
    blob.Put32(0);
    blob.Put32(uint32_t(pass.renderStates.size()));
    const uint32_t states = blob.Put32(0);
    blob.Put32(uint32_t(pass.samplers.size()));
    const uint32_t samplers = blob.Put32(0);
    blob.Put32(pass.pixelShader);
    blob.Put32(pass.vertexShader);
    // This one count serves both texture coordinate lists; texCoordTransform has none of its own,
    // so it must be as long as texCoordSource.
    blob.Put32(uint32_t(pass.texCoordSource.size()));
    const uint32_t sources = blob.Put32(0);
    const uint32_t transforms = blob.Put32(0);
    blob.Put32(pass.passFlags);
    blob.Put32(pass.stateFlags);
    LinkWords(blob, states, pass.renderStates);
    LinkWords(blob, samplers, pass.samplers);
    LinkWords(blob, sources, pass.texCoordSource);
    LinkWords(blob, transforms, pass.texCoordTransform);
    blob.SetSize(start);
}

void WriteTechnique(Blob& blob, const AmatTechnique& technique) {
    const uint32_t start = blob.Put32(ID_TECH);
    blob.Put32(0);
    const uint32_t name = blob.Put32(0);
    blob.Put32(0);
    blob.Put32(uint32_t(technique.passes.size()));
    const uint32_t table = blob.Put32(0);
    blob.Put16(technique.pixelVersion);
    blob.Put16(technique.vertexVersion);
    blob.Link(name, blob.Text(technique.name));
    // The name can have any length, so padding brings the slot table back to a multiple of 4:
    // "high" and its zero take 5 bytes, and 3 more are added.
    while (blob.Size() % 4)
        blob.bytes.push_back(0);
    const uint32_t slots = blob.Slots(technique.passes.size());
    blob.Link(table, slots);
    for (size_t index = 0; index < technique.passes.size(); ++index) {
        // Linked before the pass is written, while the current end is still the position of its
        // first word.
        blob.Link(slots + 4 * uint32_t(index), blob.Size());
        WritePass(blob, technique.passes[index]);
    }
    blob.SetSize(start);
}

// Laid out like the other blocks, but with 0 where they have an id. Constants become two parallel
// arrays, registers and name offsets, so entry i of both must describe the same constant.
void WriteShader(Blob& blob, const AmatShader& shader) {
    const uint32_t start = blob.Put32(0);
    blob.Put32(0);
    blob.Put32(uint32_t(shader.tokens.size()));
    const uint32_t tokens = blob.Put32(0);
    blob.Put32(uint32_t(shader.constants.size()));
    const uint32_t registers = blob.Put32(0);
    const uint32_t names = blob.Put32(0);
    LinkWords(blob, tokens, shader.tokens);
    // Without constants both offset fields stay 0, as LinkWords leaves them for an empty list.
    if (!shader.constants.empty()) {
        std::vector<uint32_t> words;
        for (const AmatShader::Constant& constant : shader.constants)
            words.push_back(constant.registers);
        LinkWords(blob, registers, words);
        const uint32_t slots = blob.Slots(shader.constants.size());
        blob.Link(names, slots);
        for (size_t index = 0; index < shader.constants.size(); ++index)
            blob.Link(slots + 4 * uint32_t(index), blob.Text(shader.constants[index].name));
        // The names are packed end to end, so padding comes once after the last: "grWorld" and
        // "grView" take 8 + 7 bytes and get 1 more. What follows, another shader or the technique
        // slots, then starts on a multiple of 4.
        while (blob.Size() % 4)
            blob.bytes.push_back(0);
    }
    blob.Set32(start + 4, blob.Size() - start - 8);
}

}  // namespace AmatWriterDetail

std::vector<uint8_t> AmatWriter::HeaderChunk(const AmatHeader& header) {
    AmatWriterDetail::Blob blob;
    blob.Put32(AmatWriterDetail::ID_GRMT);
    // Four single bytes, two 16-bit values and four 32-bit masks: 4 + 4 + 16. It is a constant, so
    // it must change together with the fields below.
    blob.Put32(24);
    blob.bytes.push_back(header.texArrayRange);
    blob.bytes.push_back(header.textureCount);
    blob.bytes.push_back(header.texTransformRange);
    blob.bytes.push_back(header.sortCode);
    blob.Put16(header.flags);
    blob.Put16(header.textureTypes);
    for (uint32_t mask : header.textureMask)
        blob.Put32(mask);
    return blob.bytes;
}

// Turns the layers into five columns, one per field, each a run with one word per layer. With two
// layers the slots start at 12 and the columns at 32, 40 and so on, so the first slot holds 32 -
// 12 = 20.
std::vector<uint8_t> AmatWriter::LayersChunk(const std::vector<AmatLayer>& layers) {
    AmatWriterDetail::Blob blob;
    blob.Put32(AmatWriterDetail::ID_GRSN);
    blob.Put32(0);
    blob.Put32(uint32_t(layers.size()));
    const uint32_t fields = blob.Slots(5);
    std::vector<uint32_t> columns[5];
    for (const AmatLayer& layer : layers) {
        columns[0].push_back(layer.op);
        // The cast keeps the bits of a negative value: -1 is stored as 0xFFFFFFFF.
        columns[1].push_back(uint32_t(layer.texArray));
        columns[2].push_back(layer.texTransform);
        columns[3].push_back(layer.flags);
        columns[4].push_back(layer.texture);
    }
    for (uint32_t column = 0; column < 5; ++column)
        blob.Link(fields + 4 * column, blob.Words(columns[column]));
    blob.SetSize(0);
    return blob.bytes;
}

// Three pairs of count and table offset lead to slot tables, and each slot leads to one block. An
// empty list still gets its table offset, which then points to wherever the next part begins.
std::vector<uint8_t> AmatWriter::Dx9Chunk(const AmatDx9& dx9) {
    AmatWriterDetail::Blob blob;
    blob.Put32(AmatWriterDetail::ID_DX9S);
    blob.Put32(0);
    blob.Put32(uint32_t(dx9.samplers.size()));
    const uint32_t samplerTable = blob.Put32(0);
    blob.Put32(uint32_t(dx9.shaders.size()));
    const uint32_t shaderTable = blob.Put32(0);
    blob.Put32(uint32_t(dx9.techniques.size()));
    const uint32_t techniqueTable = blob.Put32(0);

    const uint32_t samplerSlots = blob.Slots(dx9.samplers.size());
    blob.Link(samplerTable, samplerSlots);
    for (size_t index = 0; index < dx9.samplers.size(); ++index) {
        const AmatSampler& sampler = dx9.samplers[index];
        const uint32_t block = blob.Put32(sampler.texture);
        blob.Link(samplerSlots + 4 * uint32_t(index), block);
        blob.Put32(uint32_t(sampler.states.size()));
        const uint32_t list = blob.Put32(0);
        AmatWriterDetail::LinkWords(blob, list, sampler.states);
    }
    const uint32_t shaderSlots = blob.Slots(dx9.shaders.size());
    blob.Link(shaderTable, shaderSlots);
    // The order of the shaders must be kept, because passes name them by index: with {pixel,
    // vertex}, a pass uses pixelShader 0 and vertexShader 1.
    for (size_t index = 0; index < dx9.shaders.size(); ++index) {
        blob.Link(shaderSlots + 4 * uint32_t(index), blob.Size());
        AmatWriterDetail::WriteShader(blob, dx9.shaders[index]);
    }
    const uint32_t techniqueSlots = blob.Slots(dx9.techniques.size());
    blob.Link(techniqueTable, techniqueSlots);
    for (size_t index = 0; index < dx9.techniques.size(); ++index) {
        blob.Link(techniqueSlots + 4 * uint32_t(index), blob.Size());
        AmatWriterDetail::WriteTechnique(blob, dx9.techniques[index]);
    }
    blob.SetSize(0);
    return blob.bytes;
}

// Each call appends one more chunk and replaces nothing, so adding a header twice puts two in the
// file.
AmatWriter& AmatWriter::Header(const AmatHeader& header) {
    const std::vector<uint8_t> chunk = HeaderChunk(header);
    m_chunks.insert(m_chunks.end(), chunk.begin(), chunk.end());
    return *this;
}

AmatWriter& AmatWriter::Layers(const std::vector<AmatLayer>& layers) {
    const std::vector<uint8_t> chunk = LayersChunk(layers);
    m_chunks.insert(m_chunks.end(), chunk.begin(), chunk.end());
    return *this;
}

AmatWriter& AmatWriter::Dx9(const AmatDx9& dx9) {
    const std::vector<uint8_t> chunk = Dx9Chunk(dx9);
    m_chunks.insert(m_chunks.end(), chunk.begin(), chunk.end());
    return *this;
}

// The size is that of the data alone, and no padding is added; data whose length is not a multiple
// of 4 leaves the next chunk unaligned.
AmatWriter& AmatWriter::Chunk(uint32_t id, const std::vector<uint8_t>& data) {
    AmatWriterDetail::Blob blob;
    blob.Put32(id);
    blob.Put32(uint32_t(data.size()));
    m_chunks.insert(m_chunks.end(), blob.bytes.begin(), blob.bytes.end());
    m_chunks.insert(m_chunks.end(), data.begin(), data.end());
    return *this;
}

// The chunks can be copied behind the 8-byte file header unchanged because their offsets are
// relative to their own fields. The collected chunks stay as they are, so this can be called
// again.
std::vector<uint8_t> AmatWriter::Bytes(uint32_t version) const {
    AmatWriterDetail::Blob blob;
    blob.bytes.assign({'A', 'M', 'A', 'T'});
    blob.Put32(version);
    blob.bytes.insert(blob.bytes.end(), m_chunks.begin(), m_chunks.end());
    return blob.bytes;
}
