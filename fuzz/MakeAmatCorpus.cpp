// Writes the seed inputs of FuzzAmat with the material file writer: material headers, fallback
// layer lists, shader data, and files cut short.
#include "tools/AmatWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The result is true only if the file opened, took all the bytes and closed without error. The
// folder must already exist, because fopen creates a file but not its directory.
bool Save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed after a short write too; its
    // own result counts because buffered bytes may reach the disk only here.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeAmatCorpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    AmatHeader header;
    header.textureCount = 2;
    header.texTransformRange = 1;
    const std::vector<AmatLayer> layers = {{0, 0, 0, 0x400, 0}, {3, 1, 0xFFFFFFFF, 0x1 | 0x4, 1}};
    const std::vector<AmatLayer> chained = {{12, 0, 0xFFFFFFFF, 0x2 | 0x10, 0},
                                            {1, -2, 0xFFFFFFFF, 0x200000 | 0x20, 1},
                                            {3, -1, 1, 0x400, 1},
                                            {3, 0, 0xFFFFFFFF, 0x100000 | 0x1 | 0x4, 0}};
    AmatDx9 dx9;
    dx9.samplers = {{0, {0x3, 1, 2}}};
    AmatShader pixel;
    pixel.tokens = {0xFFFF0200, 0x0000FFFF};
    pixel.constants = {{0x00010000, "tint"}};
    AmatShader vertex;
    vertex.tokens = {0xFFFE0200, 0x0000FFFF};
    // The order matters: pass.vertexShader = 1 below matches the position of vertex in this list,
    // with pixel at 0.
    dx9.shaders = {pixel, vertex};
    AmatPass pass;
    pass.renderStates = {0x1, 0, 5};
    pass.samplers = {0};
    pass.vertexShader = 1;
    pass.texCoordSource = {0};
    pass.texCoordTransform = {0xFFFFFFFF};
    // One technique has a pass and the other an empty pass list, so full.amat holds both shapes.
    dx9.techniques = {{"high", {pass}}, {"low", {}}};

    const std::vector<uint8_t> full = AmatWriter().Header(header).Layers(layers).Dx9(dx9).Bytes();
    bool ok = Save(folder, "full.amat", full);
    // &= does not short-circuit, so after a failed save the remaining files are still written,
    // while ok stays false and the exit code becomes 1.
    ok &= Save(folder, "chained.amat", AmatWriter().Header(header).Layers(chained).Bytes());
    ok &= Save(folder, "header_only.amat", AmatWriter().Header(header).Bytes());
    // The division rounds down, so an image of 101 bytes would keep its first 50.
    ok &= Save(folder, "cut.amat", std::vector<uint8_t>(full.begin(), full.begin() + long(full.size() / 2)));
    ok &= Save(folder, "version3.amat", AmatWriter().Header(header).Bytes(3));
    return ok ? 0 : 1;
}
