// MapMatGen <output>: the map's built-in material files: the water's two shader techniques, the
// sky's domes and the ground cover's batches.
//
// Water: the
// surface reflects what the reflection target holds, shading it toward the water's colour by the
// fresnel texture's alpha times "waterFresnel", adds the pattern tinted by "waterPattern" and, in
// the second technique, the specular glint coloured by "waterSpecularColor".
//
// Sky: the dome's base layer of each selected record under its cloud layer (scrolled along the
// dome by "skyCloudScroll1"), the two records blended by the w of "skyBlendWeights0" and
// "skyBlendWeights1", then faded toward the device's fog colour ("grHazeColor") near the horizon
// (the dome is never fogged itself: its fog factor is 1): with d the height above
// the horizon (1 - v) less the haze offset, the haze is clamp(1 - d^2 x k) for the constant
// "skyHazeScale" = (k, -offset). The inner dome draws its records' textures, scrolled by
// "skyCloudScroll2", with their own alpha.
//
// Ground cover: the batched level-0 clusters. The vertex program sways each vertex by
// 16 x sin(0.2 x w + phase) in x and y, w the vertex's wave input (its instance's world x, y in
// the third coordinate set), scaled by the sway weight (second set, y); the sine is the polynomial
// of "znConst1" to "znConst3". The pixel program lights the atlas texel times the model colour
// with "lightDiffusePlusAmbient" where the terrain light texture's alpha is 0 and with
// "lightAmbient" where it is 1. Texture 0 is the light texture, texture 1 the atlas.
//
// The sources are assembled into shader tokens and written as material files into a header the
// map includes.
#include "tools/AmatWriter.h"
#include "tools/ShaderAsm.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Clip position by the world-view-projection rows; the reflection is looked up where the point
// lands on the screen (t1 carries the clip position mapped to 0..1 before the divide by w); the
// glint where the model's texture transform 3 (as "grTexTrans4", the glint's coordinate set) takes
// the view-space position (the affine rows of "grWorldView"), divided by its third row (t4.w): the transform
// centres the glint on the sun's mirrored point. The other texture coordinates follow the disc's plane. The
// fog factor is linear in the view-space depth: end / range - z / range ("grHazeParams" = start, end, 1 /
// range, end / range).
const char* const WATER_VS = R"(
    vs_2_0
    def c8, 0.00025, 0.0005, 0.5, 1.0
    def c9, 0.5, -0.5, 0.0, 0.0
    dcl_position v0
    m4x4 r1, v0, c0
    mov oPos, r1
    mul oT0.xy, v0.xy, c8.y
    mul r2.xy, r1.xy, c9.xy
    mad r2.xy, r1.w, c8.z, r2.xy
    mov oT1.xy, r2.xy
    mov oT1.zw, r1.w
    mov oT2.xy, c8.z
    mul oT3.xy, v0.xy, c8.x
    m4x3 r3.xyz, v0, c10
    mov r3.w, c8.w
    dp4 oT4.x, r3, c14
    dp4 oT4.y, r3, c15
    mov oT4.z, c9.z
    dp4 oT4.w, r3, c16
    mad oFog, -r3.z, c17.z, c17.w
)";

// r5 = lrp(clamp(fresnel.a x waterFresnel), waterAbsorption, reflection) + pattern x waterPattern.rgb x
// waterPattern.a (+ specular.r x waterSpecularColor), each channel at most 1; opaque.
std::string WaterPs(bool specular) {
    std::string s = R"(
    ps_2_0
    def c10, 1.0, 0.0, 0.0, 0.0
    dcl t0.xy
    dcl t1
    dcl t2.xy
    dcl t3.xy
    dcl t4
    dcl_2d s0
    dcl_2d s1
    dcl_2d s2
    dcl_2d s3
)";
    if (specular)
        s += "    dcl_2d s4\n";
    s += R"(
    texld r0, t0, s0
    rcp r9.w, t1.w
    mul r9.xy, t1, r9.w
    texld r1, r9, s1
    texld r2, t2, s2
    texld r3, t3, s3
    mul r4.x, r2.w, c1.x
    max r4.x, r4.x, c10.y
    min r4.x, r4.x, c10.x
    lrp r5.xyz, r4.x, c0, r1
    mul r6.xyz, r3, c2
    mad r5.xyz, r6, c2.w, r5
    min r5.xyz, r5, c10.x
)";
    if (specular)
        s += R"(
    rcp r8.w, t4.w
    mul r8.xy, t4, r8.w
    texld r7, r8, s4
    mad r5.xyz, r7.x, c3, r5
    min r5.xyz, r5, c10.x
)";
    s += R"(
    mov r5.w, c10.x
    mov oC0, r5
)";
    return s;
}

bool Assemble(const std::string& source, const char* name, std::vector<uint32_t>* tokens) {
    const ShaderAsmResult result = ShaderAssemble(source);
    if (!result.error.empty()) {
        std::fprintf(stderr, "MapMatGen: %s: %s\n", name, result.error.c_str());
        return false;
    }
    *tokens = result.tokens;
    // Version 2 streams give every instruction its length, as devices check them.
    ShaderSetInstructionLengths(tokens);
    return true;
}

void Emit(std::string* out, const std::string& name, const std::vector<uint8_t>& bytes) {
    *out += "static const uint8_t s_mat" + name + "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        *out += (i % 24 ? "" : "\n    ") + std::to_string(bytes[i]) + ",";
    *out += "\n};\n";
}

// A program's tokens and its constant names by register ("" where none), for devices that take
// programs directly.
void EmitProgram(std::string* out, const std::string& name, const AmatShader& shader) {
    *out += "static const uint32_t s_prog" + name + "[] = {";
    for (size_t i = 0; i < shader.tokens.size(); ++i)
        *out += (i % 8 ? " " : "\n    ") + std::to_string(shader.tokens[i]) + "u,";
    *out += "\n};\n";
    std::vector<std::string> names;
    for (const AmatShader::Constant& c : shader.constants) {
        const uint32_t first = c.registers & 0xffff, count = c.registers >> 16;
        if (names.size() < first + count)
            names.resize(first + count);
        // A matrix's rows are named by row ("grWorldViewProjT0" ...), as devices taking programs
        // read them; a single register keeps the plain name.
        for (uint32_t r = first; r < first + count; ++r)
            names[r] = count == 1 ? c.name : c.name + "T" + std::to_string(r - first);
    }
    *out += "static const char* const s_names" + name + "[] = {";
    for (const std::string& n : names)
        *out += "\"" + n + "\", ";
    *out += "};\n";
}

// One pass of a vertex and a pixel program over `textures` samplers, the first fallback layer
// drawing texture `fallback`. With `glint`, the last coordinate set takes the material's first
// texture transform (the model's transform its creator names) as a 3-D one (source word 0x10000).
std::vector<uint8_t> Material(const AmatShader& vertex, const AmatShader& pixel, uint32_t textures,
                              const std::vector<uint32_t>& addressing, uint32_t fallback,
                              bool glint = false) {
    AmatDx9 dx9;
    AmatPass p;
    for (uint32_t t = 0; t < textures; ++t) {
        const uint32_t address = addressing[t];
        dx9.samplers.push_back({t, {(1u << 1) | (1u << 2) | (1u << 5) | (1u << 6), address, address, 2, 2}});
        p.samplers.push_back(t);
    }
    dx9.shaders = {pixel, vertex};
    p.pixelShader = 0;
    p.vertexShader = 1;
    AmatHeader header;
    if (glint) {
        p.texCoordSource.assign(textures, 0);
        p.texCoordSource.back() = 0x10000;
        p.texCoordTransform.assign(textures, 0xFFFFFFFF);
        p.texCoordTransform.back() = 0;
        p.stateFlags = 0x800;
        header.texTransformRange = 1;
    }
    AmatTechnique technique;
    technique.passes = {p};
    dx9.techniques = {technique};
    header.textureCount = uint8_t(textures);
    header.sortCode = 1;
    header.textureMask[0] = header.textureMask[1] = header.textureMask[2] = header.textureMask[3] =
        (1u << textures) - 1;
    AmatLayer layer;
    layer.texture = fallback;
    return AmatWriter().Header(header).Layers({layer}).Dx9(dx9).Bytes(4);
}

// The sky's vertex program: clip position, the base layer's coordinates, the cloud layer's
// scrolled by the constant at c`scroll`, and the haze factor in t2.
std::string SkyVs(uint32_t scroll) {
    return R"(
    vs_2_0
    def c7, 1.0, 0.0, 0.0, 0.0
    dcl_position v0
    dcl_texcoord v2
    m4x4 oPos, v0, c0
    mov oT0.xy, v2.xy
    add oT1.x, v2.x, c)" +
           std::to_string(scroll) + R"(.x
    mov oT1.y, v2.y
    add r0.x, c7.x, -v2.y
    add r0.x, r0.x, c5.y
    mul r0.x, r0.x, r0.x
    mad r0.x, -r0.x, c5.x, c7.x
    max r0.x, r0.x, c7.y
    min r0.x, r0.x, c7.x
    mov oT2.xy, r0.x
    mov oFog, c7.x
)";
}

// The outer dome's pixel program for one or two records (samplers base 0, cloud 0, base 1,
// cloud 1).
std::string SkyPs(uint32_t layers) {
    std::string s = R"(
    ps_2_0
    def c10, 1.0, 0.0, 0.0, 0.0
    dcl t0.xy
    dcl t1.xy
    dcl t2.xy
    dcl_2d s0
    dcl_2d s1
)";
    if (layers == 2)
        s += "    dcl_2d s2\n    dcl_2d s3\n";
    s += R"(
    texld r0, t0, s0
    texld r1, t1, s1
    lrp r2.xyz, r1.w, r1, r0
)";
    if (layers == 2)
        s += R"(
    texld r3, t0, s2
    texld r4, t1, s3
    lrp r5.xyz, r4.w, r4, r3
    mul r2.xyz, r2, c0.w
    mad r2.xyz, r5, c1.w, r2
)";
    s += R"(
    lrp r6.xyz, t2.x, c2, r2
    mov r6.w, c10.x
    mov oC0, r6
)";
    return s;
}

// The inner dome's pixel program: its records' textures (blended by the weights for two), with
// their alpha.
std::string InnerPs(uint32_t layers) {
    std::string s = R"(
    ps_2_0
    dcl t1.xy
    dcl_2d s0
)";
    if (layers == 2)
        s += "    dcl_2d s1\n";
    s += "    texld r0, t1, s0\n";
    if (layers == 2)
        s += R"(
    texld r1, t1, s1
    mul r0, r0, c0.w
    mad r0, r1, c1.w, r0
)";
    s += "    mov oC0, r0\n";
    return s;
}

bool Sky(std::string* out) {
    for (uint32_t layers = 1; layers <= 2; ++layers) {
        AmatShader vertex, pixel, innerVertex, innerPixel;
        if (!Assemble(SkyVs(4), "Sky", &vertex.tokens) || !Assemble(SkyPs(layers), "Sky", &pixel.tokens) ||
            !Assemble(SkyVs(6), "SkyInner", &innerVertex.tokens) ||
            !Assemble(InnerPs(layers), "SkyInner", &innerPixel.tokens))
            return false;
        vertex.constants = {{0 | 4u << 16, "grWorldViewProj"},
                            {4 | 1u << 16, "skyCloudScroll1"},
                            {5 | 1u << 16, "skyHazeScale"}};
        innerVertex.constants = {{0 | 4u << 16, "grWorldViewProj"},
                                 {5 | 1u << 16, "skyHazeScale"},
                                 {6 | 1u << 16, "skyCloudScroll2"}};
        pixel.constants = {{0 | 1u << 16, "skyBlendWeights0"},
                           {1 | 1u << 16, "skyBlendWeights1"},
                           {2 | 1u << 16, "grHazeColor"}};
        if (layers == 2)
            innerPixel.constants = {{0 | 1u << 16, "skyBlendWeights0"}, {1 | 1u << 16, "skyBlendWeights1"}};
        const std::string n = std::to_string(layers);
        // Wrapped: the dome goes round in u.
        Emit(out, "Sky" + n, Material(vertex, pixel, 2 * layers, {1, 1, 1, 1}, 0));
        Emit(out, "SkyInner" + n, Material(innerVertex, innerPixel, layers, {1, 1}, 0));
        if (layers == 1) {
            EmitProgram(out, "SkyVs", vertex);
            EmitProgram(out, "SkyInnerVs", innerVertex);
        }
        EmitProgram(out, "SkyPs" + n, pixel);
        if (innerPixel.constants.empty())
            innerPixel.constants = {{0 | 1u << 16, "skyBlendWeights0"}};
        EmitProgram(out, "SkyInnerPs" + n, innerPixel);
    }
    return true;
}

// Registers of the ground cover's programs: c0 grConstColor, c1 lightAmbient, c2
// lightDiffusePlusAmbient, c3 znAfs, c4 znConst3, c5 znConst1, c6 znConst2, c7 grZhot, c8-c11
// grViewProjT0-3, c12-c14 grWorldViewT0-2, c15 and c16 grTexTrans0T0 and T1. Inputs: v7 atlas
// coordinates, v8.y sway weight, v9 wave input. A material file carries the polynomial's constants
// as literals (nothing else sets them on its devices) and takes the light texture's coordinates
// from the world position through texture transform 0 (rows c15-c18). Texture transforms take
// two-component coordinates as (u, v, 1), so the position's (x, y) goes in with z = 1.
const char* const GROUND_NAMES[17] = {"grConstColor",  "lightAmbient",  "lightDiffusePlusAmbient",
                                      "znAfs",         "znConst3",      "znConst1",
                                      "znConst2",      "grZhot",        "grViewProjT0",
                                      "grViewProjT1",  "grViewProjT2",  "grViewProjT3",
                                      "grWorldViewT0", "grWorldViewT1", "grWorldViewT2",
                                      "grTexTrans0T0", "grTexTrans0T1"};

std::string GroundVs(bool animated, bool file) {
    std::string s = R"(
    vs_2_0
    def c20, 0.0, 0.0, 1.0, 0.0
)";
    if (file)
        s += R"(
    def c4, 0.15915494, 0.25, 0.001, 0.0
    def c5, 6.2831855, -3.1415927, 1.0, -0.5
    def c6, -2.5239851e-07, 2.4760900e-05, -0.0013888397, 0.041666642
)";
    s += R"(
    dcl_position v0
    dcl_texcoord0 v7
    dcl_texcoord1 v8
    dcl_texcoord2 v9
)";
    if (animated)
        s += R"(
    mad r0.xy, c3.y, v9.xy, c3.w
    mad r0.xy, r0.xy, c4.x, c4.y
    frc r0.xy, r0.xy
    mad r0.xy, r0.xy, c5.x, c5.y
    mul r1.xy, r0.xy, r0.xy
    mad r2.xy, r1.xy, c6.x, c6.y
    mad r2.xy, r2.xy, r1.xy, c6.z
    mad r2.xy, r2.xy, r1.xy, c6.w
    mad r2.xy, r2.xy, r1.xy, c5.w
    mad r2.xy, r2.xy, r1.xy, c5.z
    mul r3.xy, r2.xy, c3.x
    mov r3.z, c20.x
    mad r4.xyz, r3.xyz, v8.y, v0.xyz
    mov r4.w, c20.z
    m4x4 oPos, r4, c8
)";
    else
        s += "    m4x4 oPos, v0, c8\n";
    s += R"(
    m4x3 r5.xyz, v0, c12
    mov r5.z, c20.z
    mov r5.w, c20.x
    dp4 oT0.x, r5, c15
    dp4 oT0.y, r5, c16
    mov oT1.xy, v7.xy
)";
    return s;
}

const char* const GROUND_PS = R"(
    ps_2_0
    dcl t0.xy
    dcl t1.xy
    dcl_2d s0
    dcl_2d s1
    texld r0, t0, s0
    texld r1, t1, s1
    mul r1, r1, c0
    mul r2.xyz, r1, c2
    mul r3.xyz, r1, c1
    lrp r4.xyz, r0.w, r3, r2
    mov r4.w, r1.w
    mov oC0, r4
)";

bool Ground(std::string* out) {
    AmatShader pixel, pixelFile;
    if (!Assemble(GROUND_PS, "GroundPs", &pixel.tokens))
        return false;
    for (uint32_t r = 0; r < 17; ++r)
        pixel.constants.push_back({r | 1u << 16, GROUND_NAMES[r]});
    // The file's devices fill the model colour under its own name.
    pixelFile.tokens = pixel.tokens;
    pixelFile.constants = {{0 | 1u << 16, "grModelColor"},
                           {1 | 1u << 16, "lightAmbient"},
                           {2 | 1u << 16, "lightDiffusePlusAmbient"}};
    EmitProgram(out, "GroundPs", pixel);
    for (const bool animated : {false, true}) {
        AmatShader vertex, vertexFile;
        if (!Assemble(GroundVs(animated, false), "GroundVs", &vertex.tokens) ||
            !Assemble(GroundVs(animated, true), "GroundVs file", &vertexFile.tokens))
            return false;
        vertex.constants = pixel.constants;
        vertexFile.constants = {{3 | 1u << 16, "znAfs"},
                                {8 | 4u << 16, "grWorldViewProj"},
                                {12 | 3u << 16, "grWorld"},
                                {15 | 4u << 16, "grTexTrans0"}};
        if (animated)
            EmitProgram(out, "GroundVs", vertex);
        AmatDx9 dx9;
        AmatPass p;
        // Clamped, linear: the atlas's blocks must not bleed into each other.
        for (uint32_t t = 0; t < 2; ++t) {
            dx9.samplers.push_back({t, {(1u << 1) | (1u << 2) | (1u << 5) | (1u << 6), 3, 3, 2, 2}});
            p.samplers.push_back(t);
        }
        dx9.shaders = {pixelFile, vertexFile};
        p.pixelShader = 0;
        p.vertexShader = 1;
        // Coordinate set 0 (the light texture's) takes the file's texture transform 0.
        p.texCoordSource = {0, 0};
        p.texCoordTransform = {0, 0xFFFFFFFF};
        // The pass word that asks for the model's texture transforms (the writer calls it stateFlags).
        p.stateFlags = 0x800;
        AmatTechnique technique;
        technique.passes = {p};
        dx9.techniques = {technique};
        AmatHeader header;
        header.textureCount = 2;
        header.texTransformRange = 1;
        header.sortCode = 1;
        for (uint32_t& m : header.textureMask)
            m = 3;
        AmatLayer layer;
        layer.texture = 1;
        const std::vector<uint8_t> bytes = AmatWriter().Header(header).Layers({layer}).Dx9(dx9).Bytes(4);
        // Both variants of the map flag draw alike.
        const std::string name = animated ? "GroundAnim" : "Ground";
        Emit(out, name + "0", bytes);
        Emit(out, name + "1", bytes);
    }
    return true;
}

bool Water(std::string* out) {
    for (const bool specular : {false, true}) {
        const char* name = specular ? "Water4" : "Water3";
        const uint32_t textures = specular ? 5 : 4;
        AmatShader vertex, pixel;
        if (!Assemble(WATER_VS, name, &vertex.tokens) || !Assemble(WaterPs(specular), name, &pixel.tokens))
            return false;
        vertex.constants = {{0 | 4u << 16, "grWorldViewProj"},
                            {10 | 3u << 16, "grWorldView"},
                            {14 | 3u << 16, "grTexTrans4"},
                            {17 | 1u << 16, "grHazeParams"}};
        const char* const names[4] = {"waterAbsorption", "waterFresnel", "waterPattern",
                                      "waterSpecularColor"};
        for (uint32_t i = 0; i < (specular ? 4u : 3u); ++i)
            pixel.constants.push_back({i | 1u << 16, names[i]});
        // Wrapped addressing (1) for the scrolling layers, clamped (3) for the reflection and the
        // fresnel ramp; the fallback draws the pattern alone.
        std::vector<uint8_t> bytes = Material(vertex, pixel, textures, {1, 3, 3, 1, 1}, 3, specular);
        Emit(out, name, bytes);
        if (!specular)
            EmitProgram(out, "WaterVs", vertex);
        EmitProgram(out, std::string(name) + "Ps", pixel);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MapMatGen <output>\n");
        return 2;
    }
    std::string out = "// Generated by MapMatGen: the map's built-in material files.\n";
    if (!Water(&out) || !Sky(&out) || !Ground(&out))
        return 1;
    std::ofstream file(argv[1], std::ios::binary);
    file << out;
    if (!file) {
        std::fprintf(stderr, "MapMatGen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
