// AvFootprintMatGen <header>: writes the lit footprints' built-in material (a material file in
// memory) as a C++ array.
//
// A print's texture holds the hollow a foot leaves: its colour is the hollow's surface normal in
// the print's own frame (red along the side, green along the foot, blue out of the ground; 0.5 is
// zero), its alpha how much of the print is there. Each vertex carries the ground normal and the
// print's forward and side directions, both scaled by how deep prints sink into that ground.
// The vertex program turns the direction toward the sun (the negated "grLightDirDir0") into that
// frame; the pixel program darkens the ground under the print by
//   alpha x clamp(0.5 + l.z - dot(n, l)),
// n the texel's normal and l the sun in the print's frame: half where the hollow's floor faces
// the sun like the ground around it, more on the slopes turned away from it, less on those turned
// toward it. On ground that takes no depth (factor 0) only the floor's tilt shows.
//
// Fog: the nearer of the distance fog ("grHazeParams": start, end, 1 / range, end / range, over
// the view-space depth) and the height haze ("grHazeHeight", over the world height, faded in with
// the distance by its second value), so that without a haze the distance fog alone holds.
#include "tools/AmatWriter.h"
#include "tools/ShaderAsm.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// c0-c3 grWorldViewProj, c4-c6 grWorld, c7-c10 grView, c11 grLightDirDir0, c12 grHazeHeight,
// c13 grHazeParams. Inputs: v1 the ground normal, v2 forward x factor, v3 side x factor, v4 the
// atlas coordinates. The cells draw in world coordinates, so the frame's vectors need no turning.
const char* const FOOTPRINT_VS = R"(
    vs_2_0
    def c20, 0.0, 0.5, 1.0, 0.0
    dcl_position v0
    dcl_normal v1
    dcl_tangent v2
    dcl_binormal v3
    dcl_texcoord v4
    m4x4 oPos, v0, c0
    m4x3 r0.xyz, v0, c4
    mov r0.w, c20.z
    dp4 r1.z, r0, c9
    mad r2.x, -r1.z, c13.z, c13.w
    mad r2.y, -r0.z, c12.z, c12.w
    mad r2.z, -r1.z, c12.y, c20.z
    max r2.y, r2.y, r2.z
    min oFog, r2.x, r2.y
    mov r3.xyz, -c11
    dp3 oT1.x, r3, v3
    dp3 oT1.y, r3, v2
    dp3 oT1.z, r3, v1
    mov oT1.w, c20.z
    mov oT0.xy, v4.xy
)";

// Black, covering by the darkness the formula above gives.
const char* const FOOTPRINT_PS = R"(
    ps_2_0
    def c0, 2.0, -1.0, 0.5, 0.0
    def c1, 0.0, 0.0, 0.0, 1.0
    dcl t0.xy
    dcl t1.xyz
    dcl_2d s0
    texld r0, t0, s0
    mad r1.xyz, r0, c0.x, c0.y
    dp3 r2.x, r1, t1
    add r2.x, t1.z, -r2.x
    add r2.x, r2.x, c0.z
    max r2.x, r2.x, c0.w
    min r2.x, r2.x, c1.w
    mul r3.w, r0.w, r2.x
    mov r3.xyz, c1
    mov oC0, r3
)";

bool Assemble(const char* source, std::vector<uint32_t>* tokens) {
    const ShaderAsmResult result = ShaderAssemble(source);
    if (!result.error.empty()) {
        std::fprintf(stderr, "AvFootprintMatGen: %s\n", result.error.c_str());
        return false;
    }
    *tokens = result.tokens;
    ShaderSetInstructionLengths(tokens);
    return true;
}

bool Material(std::vector<uint8_t>* bytes) {
    AmatShader vertex, pixel;
    if (!Assemble(FOOTPRINT_VS, &vertex.tokens) || !Assemble(FOOTPRINT_PS, &pixel.tokens))
        return false;
    vertex.constants = {{0 | 4u << 16, "grWorldViewProj"}, {4 | 3u << 16, "grWorld"},
                        {7 | 4u << 16, "grView"},          {11 | 1u << 16, "grLightDirDir0"},
                        {12 | 1u << 16, "grHazeHeight"},   {13 | 1u << 16, "grHazeParams"}};
    AmatDx9 dx9;
    AmatPass pass;
    // Clamped and linear: the atlas's cells must not bleed into each other.
    dx9.samplers.push_back({0, {(1u << 1) | (1u << 2) | (1u << 5) | (1u << 6), 3, 3, 2, 2}});
    pass.samplers = {0};
    pass.texCoordSource = {0};
    pass.texCoordTransform = {0xFFFFFFFF};
    pass.pixelShader = 0;
    pass.vertexShader = 1;
    // Source alpha over the ground (render states 19, 20 and 27).
    pass.renderStates = {(1u << 19) | (1u << 20) | (1u << 27), 0, 5, 6, 1};
    dx9.shaders = {pixel, vertex};
    AmatTechnique technique;
    technique.passes = {pass};
    dx9.techniques = {technique};
    AmatHeader header;
    header.textureCount = 1;
    header.sortCode = 3;  // drawn with the ground's decals
    // Translucent (bit 7), and lit (bit 1): the draw gets the scene's lights, the sun among them.
    header.flags = 0x80 | 0x2;
    // Without programs: the atlas modulated twice over the ground, as the plain prints draw.
    AmatLayer layer;
    layer.op = 13;
    layer.flags = 0xC0;
    layer.texture = 0;
    *bytes = AmatWriter().Header(header).Layers({layer}).Dx9(dx9).Bytes(4);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: AvFootprintMatGen <header>\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!Material(&bytes))
        return 1;
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out, "// Written by AvFootprintMatGen: the lit footprints' material.\n#pragma once\n\n");
    std::fprintf(out, "inline constexpr unsigned char s_fpLitMaterial[%zu] = {", bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u", i ? (i % 16 ? ", " : ",\n    ") : "\n    ", bytes[i]);
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
