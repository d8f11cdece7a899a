// GmSkIconMatGen <header>: writes the skill image's two built-in icon materials (material files in
// memory): the icon (first texture, first coordinate set) under its frame cell (second texture,
// second coordinate set) blended in by the frame's alpha; and the same with the icon greyed by
// its Rec. 601 luma, with the grey fallback texture third. Written as C++ arrays by the build.
#include "tools/AmatWriter.h"
#include "tools/ShaderAsm.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The frame over the icon by the frame's alpha; the icon's own alpha where the frame is clear.
const char* const ICON_PS = R"(
    ps_2_0
    dcl t0.xy
    dcl t1.xy
    dcl_2d s0
    dcl_2d s1
    texld r0, t0, s0
    texld r1, t1, s1
    lrp r2, r1.w, r1, r0
    max r2.w, r0.w, r1.w
    mov oC0, r2
)";

// The icon's luma (Rec. 601 weights) in every colour channel, then the frame over it.
const char* const ICON_GREY_PS = R"(
    ps_2_0
    def c0, 0.298839, 0.586811, 0.114350, 0
    dcl t0.xy
    dcl t1.xy
    dcl_2d s0
    dcl_2d s1
    texld r0, t0, s0
    texld r1, t1, s1
    dp3 r3.xyz, r0, c0
    mov r3.w, r0.w
    lrp r2, r1.w, r1, r3
    max r2.w, r0.w, r1.w
    mov oC0, r2
)";

bool Image(const char* source, uint32_t textureCount, std::vector<uint8_t>* bytes) {
    ShaderAsmResult result = ShaderAssemble(source);
    if (!result.error.empty()) {
        std::fprintf(stderr, "GmSkIconMatGen: %s\n", result.error.c_str());
        return false;
    }
    ShaderSetInstructionLengths(&result.tokens);
    AmatHeader header;
    header.textureCount = uint8_t(textureCount);
    header.texArrayRange = 2;
    header.sortCode = 9;  // blended over what lies below
    const uint32_t mask = (1u << textureCount) - 1;
    for (uint32_t& m : header.textureMask)
        m = mask;
    // Without pixel programs: the icon alone, modulated by the grey fallback when there is one.
    std::vector<AmatLayer> layers(1);
    layers[0].op = 0;
    layers[0].texture = 0;
    if (textureCount == 3) {
        AmatLayer grey;
        grey.op = 12;
        grey.texture = 2;
        layers.push_back(grey);
    }
    AmatShader pixel;
    pixel.tokens = result.tokens;
    AmatDx9 dx9;
    AmatPass pass;
    for (uint32_t t = 0; t < 2; ++t) {
        // Linear filtering (sampler states 5 and 6), both coordinates clamped (states 1 and 2): a
        // cell's neighbours never bleed in at its edges.
        dx9.samplers.push_back({t, {(1u << 1) | (1u << 2) | (1u << 5) | (1u << 6), 3, 3, 2, 2}});
        pass.samplers.push_back(t);
    }
    pass.texCoordSource = {0, 1};
    pass.texCoordTransform = {0xFFFFFFFF, 0xFFFFFFFF};
    pass.pixelShader = 0;
    // Source alpha over the frame (render states 19, 20 and 27).
    pass.renderStates = {(1u << 19) | (1u << 20) | (1u << 27), 0, 5, 6, 1};
    AmatTechnique technique;
    technique.passes = {pass};
    technique.vertexVersion = 0;
    dx9.shaders = {pixel};
    dx9.techniques = {technique};
    AmatWriter writer;
    writer.Header(header).Layers(layers).Dx9(dx9);
    *bytes = writer.Bytes();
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
        std::fprintf(stderr, "usage: GmSkIconMatGen <header>\n");
        return 2;
    }
    std::vector<uint8_t> normal, grey;
    if (!Image(ICON_PS, 2, &normal) || !Image(ICON_GREY_PS, 3, &grey))
        return 1;
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out, "// Written by GmSkIconMatGen: the skill image's icon materials.\n#pragma once\n\n");
    Write(out, "s_skIconMaterial", normal);
    Write(out, "s_skIconGreyMaterial", grey);
    return std::fclose(out) == 0 ? 0 : 1;
}
