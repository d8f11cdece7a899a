// TrnMatGen <output>: the terrain's built-in shader programs and material files. The programs are
// token-assembly sources assembled here; the material files carry the same pixel programs (and,
// for the shiny passes, their vertex programs) for devices that take materials only as data.
// Written as C++ arrays that the terrain library includes.
//
// Constant registers are the same in every program, in the order of the terrain's constant names:
// c0-c3 grWorldViewProjT0..T3 (rows), c4-c6 grWorldT0..T2, c7 trnShinyHeight, c8 trnShinyStep,
// c9 grZhot, c10 trnShinyStrength, c11 grCamera, c12 trnShinyScale, c13 trnConst0, c14 trnNScale.
// Literals live from c20 up.
//
// What the programs draw:
// - layers: the base layer (t0) opaque, layers 1 and 2 (t1, t2) blended over it by their alpha;
// - the light map (alpha = darkness, colour = shadow colour) blended over that by its alpha;
// - material variant 1 doubles the result (maps authored darker);
// - the shiny pass adds cube colour x trnShinyStrength x fade x mask, where fade = saturate(1 +
//   z x trnShinyHeight.x) of the world height z (trnShinyHeight.x = -1 / (2 height)) and mask is
//   the smooth step of the normal maps' summed alpha over trnShinyStep (-0.472, 17.857, -2, 3):
//   s = saturate((a + x) y), mask = s s (z s + w). Strength 0 adds nothing;
// - the debug materials show layer 1 alpha in red, layer 2 alpha in green and the light in blue
//   (the low one: the light as grey).
#include "tools/AmatWriter.h"
#include "tools/ShaderAsm.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const CONSTANT_NAMES[15] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};

std::string Head(uint32_t samplers, uint32_t coords, bool cubeLast) {
    std::string s = "ps_2_0\ndef c20, 1.0, 0.0, 2.0, 0.5\n";
    for (uint32_t i = 0; i < coords; ++i)
        s += "dcl t" + std::to_string(i) + (cubeLast && i + 1 == coords ? ".xyzw\n" : ".xy\n");
    for (uint32_t i = 0; i < samplers; ++i)
        s +=
            std::string(cubeLast && i + 1 == samplers ? "dcl_cube s" : "dcl_2d s") + std::to_string(i) + "\n";
    return s;
}

std::string Tail(bool variant) {
    return std::string(variant ? "mul r0.xyz, r0, c20.z\n" : "") + "mov r0.w, c20.x\nmov oC0, r0\n";
}

// Three atlas layers and the light map (P128).
std::string HighPlain(bool variant) {
    return Head(4, 4, false) + R"(
texld r0, t0, s0
texld r1, t1, s1
texld r2, t2, s2
texld r3, t3, s3
lrp r0.xyz, r1.w, r1, r0
lrp r0.xyz, r2.w, r2, r0
lrp r0.xyz, r3.w, r3, r0
)" + Tail(variant);
}

// The chunk's colour texture and light map, both on the chunk's one coordinate set (P72).
std::string LowPlain(bool variant) {
    return Head(2, 1, false) + R"(
texld r0, t0, s0
texld r1, t0, s1
lrp r0.xyz, r1.w, r1, r0
)" + Tail(variant);
}

std::string HighDebug() {
    return Head(4, 4, false) + R"(
texld r1, t1, s1
texld r2, t2, s2
texld r3, t3, s3
mov r0.x, r1.w
mov r0.y, r2.w
add r0.z, c20.x, -r3.w
)" + Tail(false);
}

std::string LowDebug() {
    return Head(2, 1, false) + R"(
texld r1, t0, s1
add r0.xyz, c20.x, -r1.w
)" + Tail(false);
}

// The shiny pass with normal maps (P64): three normal-map scales (t0..t2), the reflection vector
// and fade in t3.
std::string ShinyNormal() {
    return Head(4, 4, true) + R"(
texld r0, t0, s0
texld r1, t1, s1
texld r2, t2, s2
add r4, r0, r1
add r4, r4, r2
add r5.xy, r4, -c20.w
mov r5.z, c20.y
mad r5.xyz, r5, c14.x, t3
texld r6, r5, s3
mul r7.x, r4.w, c20.w
add r7.x, r7.x, c8.x
mul r7.x, r7.x, c8.y
max r7.x, r7.x, c20.y
min r7.x, r7.x, c20.x
mad r8.x, r7.x, c8.z, c8.w
mul r8.x, r8.x, r7.x
mul r8.x, r8.x, r7.x
mul r6, r6, c10
mul r6, r6, t3.w
mul r6, r6, r8.x
mov oC0, r6
)";
}

// The shiny pass without normal maps (P28): the reflection vector and fade in t0.
std::string ShinyPlain() {
    return Head(1, 1, true) + R"(
texld r0, t0, s0
mul r0, r0, c10
mul r0, r0, t0.w
mov oC0, r0
)";
}

// Vertex programs of the shiny passes: the position, the reflection of the view ray off level
// ground with the fade in w, and (V592) the normal maps' coordinates at 1, 2 and 4 times
// trnShinyScale.
std::string ShinyVertex(bool normalMaps) {
    std::string s = R"(
vs_2_0
def c20, 1.0, -1.0, 2.0, 4.0
def c21, 0.0, 0.0, 0.0, 0.0
dcl_position v0
m4x4 oPos, v0, c0
m4x3 r0.xyz, v0, c4
add r1.xyz, r0, -c11
mul r1.xyz, r1, c20.xxyy
mad r1.w, r0.z, c7.x, c13.x
max r1.w, r1.w, c21.x
min r1.w, r1.w, c20.x
)";
    if (normalMaps)
        s += R"(
mov oT3, r1
mul r2.xy, r0.xy, c12.x
mov oT0.xy, r2
mul oT1.xy, r2, c20.z
mul oT2.xy, r2, c20.w
)";
    else
        s += "mov oT0, r1\n";
    return s;
}

// The plain passes' vertex program: the position, and the vertex's coordinate sets as they are.
std::string PlainVertex(uint32_t sets) {
    std::string s = "vs_2_0\ndcl_position v0\n";
    for (uint32_t i = 0; i < sets; ++i)
        s += "dcl_texcoord" + std::to_string(i) + " v" + std::to_string(i + 1) + "\n";
    s += "m4x4 oPos, v0, c0\n";
    for (uint32_t i = 0; i < sets; ++i)
        s += "mov oT" + std::to_string(i) + ", v" + std::to_string(i + 1) + "\n";
    return s;
}

std::vector<uint32_t> Assemble(const std::string& source, const char* name, bool* ok) {
    ShaderAsmResult result = ShaderAssemble(source);
    if (!result.error.empty()) {
        std::fprintf(stderr, "TrnMatGen: %s: %s\n", name, result.error.c_str());
        *ok = false;
    }
    // Version 2 streams give every instruction its length, as devices check them.
    ShaderSetInstructionLengths(&result.tokens);
    return result.tokens;
}

// The constant table of a built-in material: the names the graphics core fills itself
// (grWorldViewProj, grWorld, grCameraPosition) where the programs' own layout names rows.
std::vector<AmatShader::Constant> MaterialConstants() {
    return {{0 | 4u << 16, "grWorldViewProj"},   {4 | 3u << 16, "grWorld"},
            {7 | 1u << 16, "trnShinyHeight"},    {8 | 1u << 16, "trnShinyStep"},
            {10 | 1u << 16, "trnShinyStrength"}, {11 | 1u << 16, "grCameraPosition"},
            {12 | 1u << 16, "trnShinyScale"},    {13 | 1u << 16, "trnConst0"},
            {14 | 1u << 16, "trnNScale"}};
}

struct PassSpec {
    std::vector<uint32_t> pixel;
    std::vector<uint32_t> vertex;  // empty: none
    std::vector<uint32_t> textures;
    bool additive;
};

std::vector<uint8_t> Material(const char* technique, const std::vector<PassSpec>& passes,
                              uint32_t textureCount) {
    AmatDx9 dx9;
    AmatTechnique t;
    t.name = technique;
    for (uint32_t i = 0; i < textureCount; ++i)
        // Clamped addressing, linear filtering with linear mip levels.
        dx9.samplers.push_back(
            {i, {(1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7), 3, 3, 2, 2, 2}});
    for (const PassSpec& spec : passes) {
        AmatPass p;
        AmatShader pixel;
        pixel.tokens = spec.pixel;
        pixel.constants = MaterialConstants();
        p.pixelShader = uint32_t(dx9.shaders.size());
        dx9.shaders.push_back(pixel);
        if (!spec.vertex.empty()) {
            AmatShader vertex;
            vertex.tokens = spec.vertex;
            vertex.constants = MaterialConstants();
            p.vertexShader = uint32_t(dx9.shaders.size());
            dx9.shaders.push_back(vertex);
        }
        p.samplers = spec.textures;
        if (spec.additive) {
            // Alpha blending on (render state 27), one + one (19 and 20 = 2 each).
            p.renderStates = {(1u << 27) | (1u << 19) | (1u << 20), 0, 2, 2, 1};
        }
        t.passes.push_back(p);
    }
    dx9.techniques = {t};
    AmatHeader header;
    header.texArrayRange = 4;
    header.textureCount = uint8_t(textureCount);
    for (uint32_t& m : header.textureMask)
        m = (1u << textureCount) - 1;
    return AmatWriter().Header(header).Layers({AmatLayer{}}).Dx9(dx9).Bytes(4);
}

void Emit(std::string* out, const char* type, const std::string& name, const std::vector<uint8_t>& bytes) {
    (void)type;
    *out += "static const uint8_t " + name + "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        *out += (i % 24 ? "" : "\n    ") + std::to_string(bytes[i]) + ",";
    *out += "\n};\n";
}

void EmitWords(std::string* out, const std::string& name, const std::vector<uint32_t>& words) {
    *out += "static const uint32_t " + name + "[] = {";
    for (size_t i = 0; i < words.size(); ++i)
        *out += (i % 8 ? " " : "\n    ") + std::to_string(words[i]) + "u,";
    *out += "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: TrnMatGen <output>\n");
        return 2;
    }
    bool ok = true;
    const auto p128 = Assemble(HighPlain(false), "P128", &ok);
    const auto p128v = Assemble(HighPlain(true), "P128 variant", &ok);
    const auto p72 = Assemble(LowPlain(false), "P72", &ok);
    const auto p72v = Assemble(LowPlain(true), "P72 variant", &ok);
    const auto p64 = Assemble(ShinyNormal(), "P64", &ok);
    const auto p28 = Assemble(ShinyPlain(), "P28", &ok);
    const auto v592 = Assemble(ShinyVertex(true), "V592", &ok);
    const auto v496 = Assemble(ShinyVertex(false), "V496", &ok);
    const auto hiDebug = Assemble(HighDebug(), "high debug", &ok);
    const auto loDebug = Assemble(LowDebug(), "low debug", &ok);
    const auto vHigh = Assemble(PlainVertex(4), "high vertex", &ok);
    const auto vLow = Assemble(PlainVertex(1), "low vertex", &ok);
    if (!ok)
        return 1;

    std::string out = "// Generated by TrnMatGen: the terrain's built-in programs and material files.\n";
    out += "static const char* const s_trnConstantNames[15] = {";
    for (const char* name : CONSTANT_NAMES)
        out += std::string("\"") + name + "\", ";
    out += "};\n";
    EmitWords(&out, "s_trnP128", p128);
    EmitWords(&out, "s_trnP72", p72);
    EmitWords(&out, "s_trnP64", p64);
    EmitWords(&out, "s_trnP28", p28);
    EmitWords(&out, "s_trnV592", v592);
    EmitWords(&out, "s_trnV496", v496);
    // Textures: high {A, A, A, LM} (+ N, C shiny), low {T, LM} (+ N, C shiny).
    Emit(&out, "", "s_trnMatMedium0", Material("medium", {{p128, vHigh, {0, 1, 2, 3}, false}}, 4));
    Emit(&out, "", "s_trnMatMedium1", Material("medium", {{p128v, vHigh, {0, 1, 2, 3}, false}}, 4));
    Emit(&out, "", "s_trnMatHighShiny",
         Material("high", {{p128, vHigh, {0, 1, 2, 3}, false}, {p64, v592, {4, 4, 4, 5}, true}}, 6));
    Emit(&out, "", "s_trnMatHighShiny2",
         Material("high", {{p128, vHigh, {0, 1, 2, 3}, false}, {p28, v496, {4}, true}}, 5));
    Emit(&out, "", "s_trnMatHighDebug0", Material("medium", {{hiDebug, vHigh, {0, 1, 2, 3}, false}}, 4));
    Emit(&out, "", "s_trnMatHighDebug1", Material("medium", {{hiDebug, vHigh, {0, 1, 2, 3}, false}}, 4));
    Emit(&out, "", "s_trnMatLow0", Material("medium", {{p72, vLow, {0, 1}, false}}, 2));
    Emit(&out, "", "s_trnMatLow1", Material("medium", {{p72v, vLow, {0, 1}, false}}, 2));
    Emit(&out, "", "s_trnMatLowShiny",
         Material("high", {{p72, vLow, {0, 1}, false}, {p64, v592, {2, 2, 2, 3}, true}}, 4));
    Emit(&out, "", "s_trnMatLowShiny2",
         Material("high", {{p72, vLow, {0, 1}, false}, {p28, v496, {2}, true}}, 3));
    Emit(&out, "", "s_trnMatLowDebug0", Material("medium", {{loDebug, vLow, {0, 1}, false}}, 2));
    Emit(&out, "", "s_trnMatLowDebug1", Material("medium", {{loDebug, vLow, {0, 1}, false}}, 2));

    std::ofstream file(argv[1], std::ios::binary);
    file << out;
    if (!file) {
        std::fprintf(stderr, "TrnMatGen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
