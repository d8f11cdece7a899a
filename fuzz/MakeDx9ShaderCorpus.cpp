// Writes the seed inputs of FuzzDx9Shader with the material file writer: the data of "DX9S"
// chunks (without the chunk's id and size) with techniques of each quality, passes with record
// and generated vertex shaders, sampler blocks and coordinate requests of every kind.
#include "tools/AmatWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Dx9Chunk returns the chunk with its 8 leading bytes of id and size, and only what follows them
// is written. A chunk shorter than 8 bytes would make the unsigned size() - 8 wrap round.
bool Save(const std::string& folder, const char* name, const AmatDx9& dx9) {
    const std::vector<uint8_t> chunk = AmatWriter::Dx9Chunk(dx9);
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(chunk.data() + 8, 1, chunk.size() - 8, file) == chunk.size() - 8;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeDx9ShaderCorpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    AmatDx9 dx9;
    dx9.samplers = {{0, {0x20 | 0x40, 2, 2}}, {1, {0x40, 1}}, {0, {}}};
    dx9.shaders = {{{0xFFFF0200, 0x0000FFFF}, {{0x00010000 | 2, "tint"}, {0x00010000, "grHazeColor"}}},
                   {{0xFFFE0101, 0x0000FFFF}, {{0x00010005, "grWorldViewProj"}, {0x0001000A, "glow"}}},
                   {{0xFFFF0300, 0x0000FFFF}, {}}};
    AmatPass record;
    // Bits 19 and 27 are set in the first word and bit 55 - 32 = 23 in the second, which is bit 55
    // of the pair. Three bits are set and three values follow.
    record.renderStates = {(1u << 19) | (1u << 27), 1u << (55 - 32), 5, 1, 3};
    record.samplers = {0, 1, 2};
    record.vertexShader = 1;
    record.texCoordSource = {0, 0x101, 0xFFFFFFFF};
    record.texCoordTransform = {0xFFFFFFFF, 0x100, 1};
    record.stateFlags = 0x1 | 0x80;
    AmatPass generated = record;
    // Index 9 is beyond the three shaders above, whose indices are 0 to 2, whereas record names an
    // existing one.
    generated.vertexShader = 9;
    generated.passFlags = 0x1 | 0x2 | 0x8;
    generated.texCoordSource = {0x2228, 0x8000 | 1, 0x18 | 0x200, 0x3A, 13, 0x20000 | 0x40000 | 0x2B};
    // The coordinate lists are replaced together and stay equal in length, six sources and six
    // transforms.
    generated.texCoordTransform = {0xFFFFFFFF, 0, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    AmatTechnique high{"high", {record, generated}, 0x300, 0x101};
    // This changes only the copy of record inside high; the low technique below is built from
    // record itself and keeps its default pixel shader.
    high.passes[0].pixelShader = 2;
    dx9.techniques = {high, {"medium", {generated}, 0x200, 0x101}, {"low", {record}, 0x200, 0x101}};
    bool ok = Save(folder, "three_techniques.bin", dx9);
    AmatDx9 single = dx9;
    single.techniques = {{"xtra", {generated, generated}, 0x200, 0x101}};
    ok &= Save(folder, "unknown_letter.bin", single);
    // The samplers and shaders stay, so only the technique list is empty.
    AmatDx9 none = dx9;
    none.techniques = {};
    ok &= Save(folder, "no_technique.bin", none);
    AmatDx9 nodef = dx9;
    // techniques[2] is low. One bit is set in the first word and none in the second, so a single
    // value, 4, follows.
    nodef.techniques[2].passes[0].renderStates = {1u << 23, 0, 4};
    ok &= Save(folder, "state_without_default.bin", nodef);
    return ok ? 0 : 1;
}
