// ModelImagesGen <header>: writes the model system's built-in material images (material files in
// memory) for two- and three-layer program materials: a two-layer image drawn opaque (sort 2) and
// one blended over the frame (sort 15), each for the material quality switch off (the second
// layer modulates) and on (it modulates twice as bright), and a three-layer image for the switch
// on (the blended ones carry a pixel-program pass that blends the layers' product over the frame
// by its alpha); the impostor picture's image (one translucent layer read through the quad's
// texture transform, and a pixel-program pass that does the same); and the glow programs that devices with
// vertex programs draw two-layer materials with, assembled from the sources below. Written as C++ arrays by
// the build.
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

std::vector<uint8_t> Image(uint8_t sortCode, const std::vector<uint32_t>& ops, const AmatDx9* dx9 = nullptr) {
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
    AmatWriter writer;
    writer.Header(header).Layers(layers);
    if (dx9)
        writer.Dx9(*dx9);
    return writer.Bytes();
}

// The impostor picture's pixel program: the picture as it was rendered, its alpha times the
// quad's colour alpha (c0, grModelColor), which carries the quad's fade. The colour comes as a
// constant: the quad has no vertex colours, and the vertex program a device makes for the pass
// lights the colour opaque.
const char* const IMPOSTOR_PS = R"(
    ps_2_0
    dcl t0.xy
    dcl_2d s0
    texld r0, t0, s0
    mul r0.w, r0.w, c0.w
    mov oC0, r0
)";

// The impostor picture's image: one layer, the picture's alpha times the quad's colour alpha (file
// op 6), its coordinates through the one texture transform the caller passes (file flag 0x400), the
// translucent default sort (code 8, sort 11); and a technique whose one pass does the same with a
// pixel program, so that devices with pixel programs draw the picture without texture stages.
bool ImpostorImage(std::vector<uint8_t>* bytes) {
    AmatHeader header;
    header.textureCount = 1;
    header.texTransformRange = 1;
    header.sortCode = 8;
    AmatLayer layer;
    layer.op = 6;
    layer.texTransform = 0;
    layer.flags = 0x400;
    ShaderAsmResult result = ShaderAssemble(IMPOSTOR_PS);
    if (!result.error.empty()) {
        std::fprintf(stderr, "ModelImagesGen: impostor pixel program: %s\n", result.error.c_str());
        return false;
    }
    ShaderSetInstructionLengths(&result.tokens);
    AmatShader pixel;
    pixel.tokens = result.tokens;
    pixel.constants = {{0 | 1u << 16, "grModelColor"}};
    AmatDx9 dx9;
    // Linear magnification and minification (sampler states 5 and 6), both coordinates clamped
    // (states 1 and 2): the picture's neighbours on the sheet never bleed in at its edges.
    dx9.samplers.push_back({0, {(1u << 1) | (1u << 2) | (1u << 5) | (1u << 6), 3, 3, 2, 2}});
    AmatPass pass;
    pass.samplers = {0};
    pass.pixelShader = 0;
    // The first coordinate set through a 2-D texture transform (0x8000), the material's transform 0,
    // which the quad sets to the picture's rectangle on its sheet.
    pass.texCoordSource = {0x8000};
    pass.texCoordTransform = {0};
    // Pass flags: texture-coordinate transforms (0x800); both faces drawn (no cull bits), as the
    // layer form draws the quad.
    pass.stateFlags = 0x800;
    // Blending by source alpha (render states 19, 20 and 27); the alpha test (15, function 25
    // greater-or-equal, reference 24 of 1) keeps the picture's empty texels out of the depth buffer.
    pass.renderStates = {
        (1u << 15) | (1u << 19) | (1u << 20) | (1u << 24) | (1u << 25) | (1u << 27), 0, 1, 5, 6, 1, 7, 1};
    AmatTechnique technique;
    technique.passes = {pass};
    technique.vertexVersion = 0;
    dx9.shaders = {pixel};
    dx9.techniques = {technique};
    AmatWriter writer;
    writer.Header(header).Layers({layer}).Dx9(dx9);
    *bytes = writer.Bytes();
    return true;
}

// The pixel program of a blended image of `count` layers: the layers' product (each modulation
// twice as bright and clamped to 1 with `twice`), its alpha left for the pass's blend. Every layer
// reads the first coordinate set, as the image's layers do.
std::string BlendedPs(uint32_t count, bool twice) {
    std::string s = "ps_2_0\ndef c0, 1, 1, 1, 1\ndcl t0.xy\n";
    for (uint32_t i = 0; i < count; ++i)
        s += "dcl_2d s" + std::to_string(i) + "\n";
    s += "texld r0, t0, s0\n";
    for (uint32_t i = 1; i < count; ++i) {
        s += "texld r1, t0, s" + std::to_string(i) + "\nmul r0, r0, r1\n";
        if (twice)
            s += "add r0, r0, r0\nmin r0, r0, c0\n";
    }
    return s + "mov oC0, r0\n";
}

// A blended image: the fallback layers, and a technique whose one pass draws the layers' product
// over the frame by its alpha. Layer lists cannot say this (the first layer loads, and the frame
// blend does not chain with the modulations), so a device with pixel programs takes the pass.
bool BlendedImage(const std::vector<uint32_t>& ops, bool twice, std::vector<uint8_t>* bytes) {
    AmatShader pixel;
    ShaderAsmResult result = ShaderAssemble(BlendedPs(uint32_t(ops.size()), twice));
    if (!result.error.empty()) {
        std::fprintf(stderr, "ModelImagesGen: blended pixel program: %s\n", result.error.c_str());
        return false;
    }
    ShaderSetInstructionLengths(&result.tokens);
    pixel.tokens = result.tokens;
    AmatDx9 dx9;
    AmatPass pass;
    for (uint32_t t = 0; t < ops.size(); ++t) {
        // Linear magnification and minification (sampler states 5 and 6).
        dx9.samplers.push_back({t, {(1u << 5) | (1u << 6), 2, 2}});
        pass.samplers.push_back(t);
    }
    // Every sampler reads the first coordinate set, untransformed.
    pass.texCoordSource.assign(ops.size(), 0);
    pass.texCoordTransform.assign(ops.size(), 0xFFFFFFFF);
    // Back faces culled (counter-clockwise, state flag 1), as the layered materials draw: a
    // blended surface drawn from both sides would blend twice.
    pass.stateFlags = 1;
    dx9.shaders = {pixel};
    pass.pixelShader = 0;
    // Source blend (render state 19) source alpha, destination blend (20) its inverse, blending on
    // (27).
    pass.renderStates = {(1u << 19) | (1u << 20) | (1u << 27), 0, 5, 6, 1};
    AmatTechnique technique;
    technique.passes = {pass};
    technique.vertexVersion = 0;
    dx9.techniques = {technique};
    *bytes = Image(SORT_BLENDED, ops, &dx9);
    return true;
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
    std::vector<uint8_t> blendedOff, blendedOn, threeOn, vertex, pixel;
    if (!BlendedImage({FILE_LOAD, FILE_MODULATE}, false, &blendedOff) ||
        !BlendedImage({FILE_LOAD, FILE_MODULATE_2X}, true, &blendedOn) ||
        !BlendedImage({FILE_LOAD, FILE_MODULATE_2X, FILE_MODULATE_2X}, true, &threeOn)) {
        std::fclose(out);
        return 1;
    }
    Write(out, "s_imageBlendedOff", blendedOff);
    Write(out, "s_imageBlendedOn", blendedOn);
    Write(out, "s_imageThreeOn", threeOn);
    std::vector<uint8_t> impostor;
    if (!ImpostorImage(&impostor)) {
        std::fclose(out);
        return 1;
    }
    Write(out, "s_imageImpostor", impostor);
    if (!Assemble(GLOW_VS, "glow vertex program", &vertex) ||
        !Assemble(GLOW_PS, "glow pixel program", &pixel)) {
        std::fclose(out);
        return 1;
    }
    Write(out, "s_glowVertexProgram", vertex);
    Write(out, "s_glowPixelProgram", pixel);
    return std::fclose(out) == 0 ? 0 : 1;
}
