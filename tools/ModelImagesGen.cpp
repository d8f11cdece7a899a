// ModelImagesGen <header>: writes the model system's built-in material images (material files in
// memory) for two- and three-layer program materials: a two-layer image drawn opaque (sort 2) and
// one blended over the frame (sort 15), each for the material quality switch off (the second
// layer modulates) and on (it modulates twice as bright), and a three-layer image for the switch
// on. Written as C++ arrays by the build.
#include "tools/AmatWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// File op numbers: 0 loads, 12 modulates, 13 modulates twice.
constexpr uint32_t FILE_LOAD = 0, FILE_MODULATE = 12, FILE_MODULATE_2X = 13;
// File sort codes: 1 is sort 2, 9 is sort 15.
constexpr uint8_t SORT_OPAQUE = 1, SORT_BLENDED = 9;

std::vector<uint8_t> Image(uint8_t sortCode, const std::vector<uint32_t>& ops) {
    AmatHeader header;
    header.textureCount = uint8_t(ops.size());
    header.sortCode = sortCode;
    const uint32_t mask = (1u << ops.size()) - 1;
    for (uint32_t& m : header.textureMask)
        m = mask;
    std::vector<AmatLayer> layers;
    for (uint32_t i = 0; i < ops.size(); ++i) {
        AmatLayer layer;
        layer.op = ops[i];
        layer.texture = i;
        layers.push_back(layer);
    }
    return AmatWriter().Header(header).Layers(layers).Bytes();
}

void Write(FILE* out, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(out, "inline constexpr unsigned char %s[%zu] = {", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u", i ? (i % 16 ? ", " : ",\n    ") : "\n    ", bytes[i]);
    std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ModelImagesGen <header>\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(
        out, "// Written by ModelImagesGen: the model system's built-in material images.\n#pragma once\n\n");
    Write(out, "s_imageOpaqueOff", Image(SORT_OPAQUE, {FILE_LOAD, FILE_MODULATE}));
    Write(out, "s_imageOpaqueOn", Image(SORT_OPAQUE, {FILE_LOAD, FILE_MODULATE_2X}));
    Write(out, "s_imageBlendedOff", Image(SORT_BLENDED, {FILE_LOAD, FILE_MODULATE}));
    Write(out, "s_imageBlendedOn", Image(SORT_BLENDED, {FILE_LOAD, FILE_MODULATE_2X}));
    Write(out, "s_imageThreeOn", Image(SORT_BLENDED, {FILE_LOAD, FILE_MODULATE_2X, FILE_MODULATE_2X}));
    return std::fclose(out) == 0 ? 0 : 1;
}
