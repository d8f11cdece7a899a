// ModelImagesGen <header>: writes the model system's built-in material images (material files in
// memory) for two- and three-layer program materials: a two-layer image drawn opaque (sort 2) and
// one blended over the frame (sort 15), each for the material quality switch off (the second
// layer modulates) and on (it modulates twice as bright), and a three-layer image for the switch
// on; and the glow programs that devices with vertex programs draw two-layer materials with,
// assembled from the sources below. Written as C++ arrays by the build.
#include "tools/AmatWriter.h"
#include "tools/ShaderAsm.h"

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

// The glow vertex program. Its constants, in the order the model system names them: c0
// grConstColor, c1 mdlGlowExtrude (x: how far the surface moves out along its normal), c2 grCamera,
// c3 mdlGlowAnim (the glow layer's coordinates scaled by xy and moved by zw), c4 mdlGlowColor,
// c5 grZhot, c6-c9 grViewProjT0-3 (the rows of the view-projection), c10 grOne, c11 grHalf.
// Positions arrive in world space. The colour is the constant colour tinted by the glow colour.
// grOne and grHalf are the program's own: defined here, they hold 1 and 0.5 whatever a device or
// a model sets under those names.
const char* const GLOW_VS = R"(
    vs_1_1
    def c10, 1, 1, 1, 1
    def c11, 0.5, 0.5, 0.5, 0.5
    dcl_position v0
    dcl_normal v1
    dcl_texcoord v2
    mad r0.xyz, v1.xyz, c1.x, v0.xyz
    mov r0.w, c10.x
    dp4 oPos.x, r0, c6
    dp4 oPos.y, r0, c7
    dp4 oPos.z, r0, c8
    dp4 oPos.w, r0, c9
    mov oT0.xy, v2.xy
    mad oT1.xy, v2.xy, c3.xy, c3.zw
    mul oD0, c0, c4
)";

// The glow pixel program: the first layer modulated by the second, which the vertex colour tints.
const char* const GLOW_PS = R"(
    ps_2_0
    dcl t0.xy
    dcl t1.xy
    dcl v0
    dcl_2d s0
    dcl_2d s1
    texld r0, t0, s0
    texld r1, t1, s1
    mul r1, r1, v0
    mul r0, r0, r1
    mov oC0, r0
)";

bool Assemble(const char* source, const char* name, std::vector<uint8_t>* bytes) {
    ShaderAsmResult result = ShaderAssemble(source);
    if (!result.error.empty()) {
        std::fprintf(stderr, "ModelImagesGen: %s: %s\n", name, result.error.c_str());
        return false;
    }
    ShaderSetInstructionLengths(&result.tokens);
    bytes->resize(result.tokens.size() * 4);
    for (size_t i = 0; i < result.tokens.size(); ++i)
        for (int k = 0; k < 4; ++k)
            (*bytes)[i * 4 + k] = uint8_t(result.tokens[i] >> (8 * k));
    return true;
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
    std::vector<uint8_t> vertex, pixel;
    if (!Assemble(GLOW_VS, "glow vertex program", &vertex) ||
        !Assemble(GLOW_PS, "glow pixel program", &pixel)) {
        std::fclose(out);
        return 1;
    }
    Write(out, "s_glowVertexProgram", vertex);
    Write(out, "s_glowPixelProgram", pixel);
    return std::fclose(out) == 0 ? 0 : 1;
}
